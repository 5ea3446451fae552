#pragma once
// The trace export: an open polyline as a DXF R12 text file.
//
// The file holds a header (format AC1009, insertion base 0, the extents of the points), a line
// type table with CONTINUOUS, a layer table with layer "0" (colour 7), and in its entities one
// open POLYLINE on layer "0" with one VERTEX per point in order, then SEQEND. Every line ends with
// CR LF; coordinates are written in fixed notation with 4 decimals and a point whatever the
// process locale (a decimal comma would make the file unreadable to CAD programs).
//
// Writing never damages an existing file: the text goes to the path + ".tmp", which is synced to
// disk and then renamed over the path in one step. When anything fails the temporary file is
// removed and a file already at the path keeps its old content.
//
// Threads: any; the writer keeps no state.

#include "preview/TracePoint.h"

#include <wx/string.h>

#include <string>
#include <vector>

// The file operations of an export, behind an interface so that tests can make one of them fail.
class DxfFileOps {
  public:
    virtual ~DxfFileOps() = default;
    // Creates or truncates `path`, writes `content`, forces it to the disk and closes it; true
    // when all of it succeeded.
    virtual bool WriteSynced(const wxString& path, const std::string& content) = 0;
    // Renames `from` over `to` in one step (both in the same folder); rename(2), never a copy.
    virtual bool Rename(const wxString& from, const wxString& to) = 0;
    // Deletes a file; true when it is gone afterwards.
    virtual bool Remove(const wxString& path) = 0;
};

// The real file system.
DxfFileOps& DiskDxfFiles();

// The complete DXF text of the polyline through `points` (CR LF line ends).
std::string FormatTraceDxf(const std::vector<TracePoint>& points);

// Writes the DXF of `points` to `path` through its temporary file. False, touching nothing, for
// fewer than 2 points; false when a file operation fails (the old file, if any, is intact).
bool WriteTraceDxfFile(const std::vector<TracePoint>& points, const wxString& path,
                       DxfFileOps& files = DiskDxfFiles());
