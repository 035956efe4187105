// DisplayConfig.h — what a plain log line shows: field mask, column widths, two texts.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <string>

namespace Tralvo400 {

/// The display mask of log fields (bit names in the configuration language: field_<name>).
using FieldMask = std::uint32_t;

class TRALVO_API DisplayConfig {
public:
    /// Fields that are always shown: time, importance, severity, exc, pid, tid, scope, msg.
    static constexpr FieldMask kDefaultMask = 0x8000FD;

    DisplayConfig();

    /// Stored as (mask AND 0x0F7FFF02) OR 0x8000FD, unless Qo_TRACE_TEST_FREEVARS is on.
    void display_mask(FieldMask mask);
    FieldMask display_mask() const { return mask_; }

    /// Column widths: 0..127 as given, any other value 127 (unchanged, cut to 8 bits, under
    /// Qo_TRACE_TEST_FREEVARS).
    void major_steps_display_width(int w) { majorSteps_ = dw(w); }
    void minor_steps_display_width(int w) { minorSteps_ = dw(w); }
    void workflow_names_display_width(int w) { workflowNames_ = dw(w); }
    void workflow_ids_display_width(int w) { workflowIds_ = dw(w); }
    void actors_display_width(int w) { actors_ = dw(w); }
    signed char major_steps_display_width() const { return majorSteps_; }
    signed char minor_steps_display_width() const { return minorSteps_; }
    signed char workflow_names_display_width() const { return workflowNames_; }
    signed char workflow_ids_display_width() const { return workflowIds_; }
    signed char actors_display_width() const { return actors_; }

    /// At most 63 bytes are kept, cut before a whole UTF-8 character.
    void administrator(const std::string& text);
    const char* administrator() const { return administrator_; }
    /// At most 255 bytes are kept, cut before a whole UTF-8 character.
    void console(const std::string& text);
    const char* console() const { return console_; }

    bool operator==(const DisplayConfig& other) const;

private:
    static signed char dw(int width);

    FieldMask mask_ = kDefaultMask;
    signed char majorSteps_ = 0;
    signed char minorSteps_ = 0;
    signed char workflowNames_ = 0;
    signed char workflowIds_ = 0;
    signed char actors_ = 0;
    char administrator_[64] = {};
    char console_[256] = {};
};

}  // namespace Tralvo400
