// The translation keys whose texts are printf formats, with the arguments their callers pass.
// Language files must use exactly these conversions (the tests check all three files against
// this table); TrFormat checks each text against the arguments of the call itself.
//
// Kinds, one letter per argument in the callers' order:
//   i  an int-sized integer (int, unsigned, uint8..uint32): %d %i %u %x %c
//   l  a long (the UDP port in the discovery texts): %ld %lu
//   d  a double: %f %g %e
//   s  a string: %s

#include "core/TrFormat.h"

#include <iterator>

namespace trformat {
namespace {

const FormattedKey kFormattedKeys[] = {
    // Banners
    {"banner.connected_firmware", "ii"},  // firmware major, minor
    {"banner.diag_drops", "i"},           // segments dropped by the board
    {"banner.diag_holes", "i"},           // skipped segment numbers
    {"banner.axis_set", "sss"},           // axis letter, value in the display unit, unit
    {"banner.dro_rezeroed", "sds"},       // axis letter, delta in display units, unit
    {"banner.jog_speed", "i"},            // jog speed percent
    {"banner.link_hold", "i"},            // holds of the lost-entry watch in this job
    {"banner.link_hold_resumed", "i"},    // holds in this job
    {"banner.job_incomplete", "ii"},      // last executed, last sent segment
    {"banner.link_hole_fault", "ii"},     // first and last program line not cut as programmed
    {"banner.program_complete_in", "s"},  // the job's length (ElapsedText)
    {"banner.program_stop", "iis"},       // M code, program line (list row), its text
    {"banner.running_from_line", "i"},    // start line
    {"banner.trace_exported", "s"},       // the DXF file's path
    {"banner.serial_reset_sent", "s"},    // serial port name
    {"banner.tool_change_stop", "sis"},   // T word, program line (list row), its text

    // Board diagnostics report
    {"diag.l_fw", "iii"},        // major, minor, patch
    {"diag.l_uptime", "d"},      // hours since the board started
    {"diag.l_reason", "s"},      // reset-cause text
    {"diag.l_mem", "ii"},        // the two heap figures
    {"diag.l_rejected", "i"},    // rejected packets
    {"diag.l_dropped", "i"},     // dropped segments
    {"diag.l_queue", "i"},       // largest queue fill
    {"diag.l_red", "ii"},        // repeated segments, skipped segment numbers
    {"diag.l_pins", "sss"},      // pin 0, 1, 2 state texts
    {"diag.reason_other", "i"},  // reset-cause number

    // Log and warning lines
    {"log.arc_bad_count", "i"},             // bad arcs (more than one)
    {"log.arc_off_circle", "i"},            // first bad-arc file line
    {"log.arc_r_invalid", "i"},             // first bad-arc file line
    {"log.arc_zero_radius", "i"},           // first bad-arc file line
    {"log.g28_count", "i"},                 // home lines (more than one)
    {"log.g28_skipped", "i"},               // first home file line
    {"log.g_unsupported", "si"},            // first error text, its file line
    {"log.gcode_after_end", "ii"},          // end file line, first file line moving after it
    {"log.gcode_arc_turns", "si"},          // first error text, its file line
    {"log.gcode_conflict", "si"},           // first error text, its file line
    {"log.gcode_control_flow", "si"},       // first error text, its file line
    {"log.gcode_error_lines", "i"},         // error lines (more than one)
    {"log.gcode_expressions", "si"},        // first error text, its file line
    {"log.gcode_feed", "si"},               // first error text, its file line
    {"log.gcode_g53", "si"},                // first error text, its file line
    {"log.gcode_dwell_no_p", "si"},         // first error text, its file line
    {"log.gcode_feed_mode_no_f", "si"},     // first error text, its file line
    {"log.gcode_no_spindle_speed", "si"},   // first error text, its file line
    {"log.gcode_subprogram", "si"},         // first error text, its file line
    {"log.gcode_rotary_axis", "si"},        // first error text, its file line
    {"log.gcode_home_then_motion", "si"},   // first error text, its file line
    {"log.gcode_incremental", "si"},        // first error text, its file line
    {"log.gcode_no_feed", "si"},            // first error text, its file line
    {"log.gcode_no_motion_mode", "si"},     // first error text, its file line
    {"log.gcode_not_number", "si"},         // first error text, its file line
    {"log.gcode_not_text", "si"},           // first error text, its file line
    {"log.gcode_parameters", "si"},         // first error text, its file line
    {"log.gcode_polar", "si"},              // first error text, its file line
    {"log.gcode_unknown_byte", "si"},       // first error text, its file line
    {"log.gcode_value_range", "si"},        // first error text, its file line
    {"log.gcode_unsupported_words", "s"},   // the unsupported letters
    {"log.jog_start_error", "id"},          // jog button id, feed (mm/min)
    {"log.mcode_send_error", "ii"},         // M code, S value
    {"log.segment_send_error", "ddddd"},    // start X, end X, start Z, end Z, speed
    {"log.set_axis_position_error", "id"},  // axis number, value
    {"warn.axis_not_zero", "ss"},           // axis letter, position text
    {"warn.feed_wait_abandoned", "ii"},     // last executed, last sent segment

    // Logs tab
    {"label.log_info", "sd"},      // log file name, its size in KB
    {"label.log_info_cut", "sd"},  // log file name, its size in MB

    // Message boxes
    {"message.board_key_pinned", "ss"},         // board identifier, key fingerprint
    {"message.board_key_refused", "sss"},       // board identifier, offered and pinned fingerprint
    {"message.board_key_not_stored", "sss"},    // board identifier, fingerprint, why not stored
    {"message.board_key_unreadable", "ss"},     // board identifier, the file and line
    {"message.board_hello_unanswered", "s"},    // board identifier
    {"message.board_hello_declined", "s"},      // board identifier
    {"message.board_hello_bad_signature", "s"}, // board identifier
    {"message.config_import_damaged", "s"},      // the reason (message.settings_file_*)
    {"message.config_import_incomplete", "is"},  // how many keys, the keys
    {"message.config_not_confirmed", "i"},       // SetConfigs sent without a read-back
    {"message.config_readback_differs", "i"},    // SetConfigs sent, the board kept another
    {"message.connect_found", "ssl"},            // configured address, found address, port
    {"message.discover_log", "s"},               // report path
    {"message.discover_not_at", "sl"},  // the address and port tried
    {"message.discover_none", "ssl"},            // interface lines, default address, port
    {"message.editor_command_unreadable", "s"},  // variable name (VISUAL, EDITOR)
    {"message.editor_from_variable", "s"},       // variable name (VISUAL, EDITOR)
    {"message.editor_no_absolute_path", "s"},    // the temporary copy's path
    {"message.editor_not_found", "ss"},          // program, where it came from
    {"message.editor_not_permitted", "ss"},      // program, where it came from
    {"message.editor_start_failed", "ssi"},      // program, where it came from, errno
    {"message.find_corner_confirm", "s"},        // tool diameter with its unit
    {"message.link_hole_fault", "ii"},           // first and last line not cut as programmed
    {"message.link_holds", "i"},                 // holds in this job
    {"message.macro_create_failed", "s"},        // macro name as typed
    {"message.macro_created", "s"},              // macro name as typed
    {"message.macro_delete_confirm", "s"},       // macro file path
    {"message.macro_deleted", "s"},              // macro file path
    {"message.macro_error", "s"},                // macro name
    {"message.macro_event_not_run", "ss"},       // event macro name, why it was not read
    {"message.macro_exists", "s"},               // macro name as typed
    {"message.macro_name_invalid", "s"},         // macro name as typed
    {"message.macro_open_failed", "s"},          // macro file path
    {"message.macro_read_too_large", "i"},       // the size cap in KiB
    {"message.macro_saved", "s"},                // macro file path
    {"message.macro_skipped_busy", "s"},         // macro name
    {"message.macro_stop_requested", "s"},       // the Stop button's label
    {"message.macro_syntax_error", "s"},         // Lua's message
    {"message.macro_test_started", "s"},         // the Test button's label
    {"message.macro_unsaved", "s"},              // macro file name
    {"message.mcode_macro_failed", "i"},         // M code
    {"message.mcode_macro_failed_reason", "is"}, // M code, why its file was not read
    {"message.mcode_macro_stopped", "i"},        // M code
    {"message.ota_error_refused", "s"},  // the board's reason (message.ota_reason_*)
    {"message.ota_confirm", "s"},                // firmware file path
    {"message.ota_failed", "s"},                 // error text
    {"message.ota_sending", "s"},                // firmware file path
    {"message.probe_macro_missing", "s"},        // macro file path
    {"message.rezero_confirm_here", "dds"},      // anchor X, anchor Y, unit
    {"message.rezero_confirm_move", "dsddsds"},  // safe Z, unit, anchor X, Y, unit, distance, unit
    {"message.run_from_line_out_of_range", "iii"},  // requested line, first and last line
    {"message.run_from_line_warning", "is"},       // start line, its text
    {"message.serial_bad_address", "ss"},          // port name, the address it gave
    {"message.serial_cannot_open", "s"},           // port name
    {"message.serial_no_answer", "s"},             // port name
    {"message.serial_reset_confirm", "s"},         // port name
    {"message.serial_rts_release_failed", "si"},   // port name, system error number
    {"message.serial_rts_set_failed", "si"},       // port name, system error number
    {"message.setting_in_use_unsaved", "ss"},      // the value's name, its text
    {"message.setting_range", "sss"},              // lowest, highest, unit
    {"message.setting_range_whole", "sss"},        // lowest, highest, unit
    {"message.setting_refused", "sss"},            // the field, the text typed, the range
    {"message.setting_saved", "ss"},               // the value's name, its text
    {"message.setting_value_kept", "s"},           // the value in use, as the entry shows it
    {"message.settings_applied_confirmed", "s"},   // the box applied
    {"message.settings_applied_confirmed_unsaved", "s"},  // the box applied
    {"message.settings_stored_saved", "s"},        // the box applied
    {"message.settings_stored_unsaved", "s"},      // the box applied
    {"message.settings_damaged", "s"},             // the reason (message.settings_file_*)
    {"message.settings_damaged_use_backup", "s"},  // the reason (message.settings_file_*)
    {"message.settings_file_cut", "i"},            // line number
    {"message.settings_file_fewer_keys", "ii"},    // keys held, keys the backup holds
    {"message.settings_key_twice", "sii"},         // key, first line, used (last) line
    {"message.settings_keys_twice", "s"},          // the lines of message.settings_key_twice
    {"message.settings_value_not_number", "ss"},   // key, its text
    {"message.settings_file_bad_line", "i"},       // line number
    {"message.settings_file_too_large", "i"},      // the limit in KiB
    {"message.settings_value_range", "ssss"},      // key, its text, lowest, highest
    {"message.settings_values_refused", "s"},      // the refused lines
    {"message.temp_copy_disk_full", "s"},          // the temporary folder
    {"message.temp_copy_failed", "si"},            // the temporary folder, system error number
    {"message.temp_copy_not_permitted", "s"},      // the temporary folder
    {"message.folder_not_writable", "s"},          // working folder
    {"message.verify_wrong_subnet", "ss"},         // board address, adapter lines

    // Settings tab
    // The labels below hold the display unit where their "%s" stands.
    {"settings.find_corner_box", "s"},
    {"settings.jerk", "s"},
    {"settings.junction_deviation", "s"},
    {"settings.safe_z", "s"},
    {"settings.max_accel", "s"},            // unit
    {"settings.max_speed", "s"},            // unit
    {"settings.probe_offsets_title", "s"},  // unit
    {"settings.probe_prep_line", "sss"},    // axis letter, distance text, axis letter
    {"settings.pulses_per_mm", "s"},        // unit
};

}  // namespace

const FormattedKey* FormattedKeysBegin() {
    return std::begin(kFormattedKeys);
}
const FormattedKey* FormattedKeysEnd() {
    return std::end(kFormattedKeys);
}

}  // namespace trformat
