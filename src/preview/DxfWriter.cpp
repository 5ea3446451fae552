/*
 * Builds the DXF text of a trace in memory and writes it through a DxfFileOps; DiskFiles is the
 * real implementation, handed out as one function-local static by DiskDxfFiles. FormatTraceDxf
 * scans the points for their extents, then appends group-code/value pairs through DxfText in a
 * fixed section order. WriteTraceDxfFile writes that text to a temporary file, renames it over the
 * target, and removes the temporary file when either step fails.
 */
#include "preview/DxfWriter.h"

#include "platform/NumberText.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include <algorithm>

namespace {

class DiskFiles final : public DxfFileOps {
  public:
    bool WriteSynced(const wxString& path, const std::string& content) override {
        wxLogNull quiet;  // the library would raise its own error box
        wxFile file;
        if (!file.Create(path, true))
            return false;
        // Write returns the number of bytes written; anything short of the full size counts as a
        // failure.
        const bool written = file.Write(content.data(), content.size()) == content.size();
        const bool synced = written && file.Flush();  // fsync on a disk file
        // Close runs even when writing failed, so the handle is released; its result still counts
        // toward success.
        const bool closed = file.Close();
        return written && synced && closed;
    }

    bool Rename(const wxString& from, const wxString& to) override {
        // wxRenameFile falls back to copy-and-delete, which could leave a half-written file.
        return wxRename(from, to) == 0;
    }

    bool Remove(const wxString& path) override {
        wxLogNull quiet;
        // A file that is already absent counts as removed, so Remove after a failed Create still
        // reports true.
        return !wxFileExists(path) || wxRemoveFile(path);
    }
};

class DxfText {
  public:
    // A group code and its value each take one line ending in CR LF, e.g. Pair("0", "EOF") appends
    // "0\r\nEOF\r\n".
    void Pair(const char* code, const std::string& value) {
        text_ += code;
        text_ += "\r\n";
        text_ += value;
        text_ += "\r\n";
    }
    void Pair(const char* code, const char* value) { Pair(code, std::string(value)); }
    void Number(const char* code, double value) {
        std::string text = numtext::FormatFixed(value, 4);
        // -0.0 and small negatives that round to zero would print "-0.0000"; a drawing
        // program reads that as a distinct value in some places, so zero is always unsigned.
        if (text.find_first_not_of("-0.") == std::string::npos && !text.empty() && text[0] == '-')
            text.erase(0, 1);
        Pair(code, text);
    }
    // Call it last: the buffer is moved out.
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
};

}  // namespace

DxfFileOps& DiskDxfFiles() {
    static DiskFiles files;
    return files;
}

std::string FormatTraceDxf(const std::vector<TracePoint>& points) {
    // With no points the extents stay at (0, 0) to (0, 0); otherwise both corners start at the
    // first point, so the origin never widens the extents.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (!points.empty()) {
        minX = maxX = points[0].x;
        minY = maxY = points[0].y;
    }
    for (const TracePoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }

    DxfText dxf;
    dxf.Pair("0", "SECTION");
    dxf.Pair("2", "HEADER");
    dxf.Pair("9", "$ACADVER");
    dxf.Pair("1", "AC1009");
    dxf.Pair("9", "$INSBASE");
    dxf.Pair("10", "0.0");
    dxf.Pair("20", "0.0");
    dxf.Pair("30", "0.0");
    dxf.Pair("9", "$EXTMIN");
    dxf.Number("10", minX);
    dxf.Number("20", minY);
    dxf.Pair("30", "0.0");
    dxf.Pair("9", "$EXTMAX");
    dxf.Number("10", maxX);
    dxf.Number("20", maxY);
    dxf.Pair("30", "0.0");
    dxf.Pair("0", "ENDSEC");

    dxf.Pair("0", "SECTION");
    dxf.Pair("2", "TABLES");
    dxf.Pair("0", "TABLE");
    dxf.Pair("2", "LTYPE");
    dxf.Pair("70", "1");
    dxf.Pair("0", "LTYPE");
    dxf.Pair("2", "CONTINUOUS");
    dxf.Pair("70", "0");
    dxf.Pair("3", "Solid line");
    dxf.Pair("72", "65");
    dxf.Pair("73", "0");
    dxf.Pair("40", "0.0");
    dxf.Pair("0", "ENDTAB");
    dxf.Pair("0", "TABLE");
    dxf.Pair("2", "LAYER");
    dxf.Pair("70", "1");
    dxf.Pair("0", "LAYER");
    dxf.Pair("2", "0");
    dxf.Pair("70", "0");
    dxf.Pair("62", "7");
    dxf.Pair("6", "CONTINUOUS");
    dxf.Pair("0", "ENDTAB");
    dxf.Pair("0", "ENDSEC");

    dxf.Pair("0", "SECTION");
    dxf.Pair("2", "ENTITIES");
    dxf.Pair("0", "POLYLINE");
    dxf.Pair("8", "0");
    dxf.Pair("66", "1");
    dxf.Pair("70", "0");
    // One VERTEX per point in the points' order; X and Y go through Number, and Z is fixed text.
    for (const TracePoint& p : points) {
        dxf.Pair("0", "VERTEX");
        dxf.Pair("8", "0");
        dxf.Number("10", p.x);
        dxf.Number("20", p.y);
        dxf.Pair("30", "0.0");
    }
    dxf.Pair("0", "SEQEND");
    dxf.Pair("8", "0");
    dxf.Pair("0", "ENDSEC");
    dxf.Pair("0", "EOF");
    return dxf.Take();
}

bool WriteTraceDxfFile(const std::vector<TracePoint>& points, const wxString& path,
                       DxfFileOps& files) {
    // Returns before any file operation, so no temporary file is created.
    if (points.size() < 2)
        return false;
    const wxString temp = path + ".tmp";
    // Rename runs only after WriteSynced succeeded, so a failed write never replaces the target.
    if (files.WriteSynced(temp, FormatTraceDxf(points)) && files.Rename(temp, path))
        return true;
    // Reached when either step failed; the result of Remove does not change the false returned.
    files.Remove(temp);
    return false;
}
