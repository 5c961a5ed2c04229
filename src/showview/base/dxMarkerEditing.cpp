/*
 * Does the arithmetic for the start and end markers: which one a press grabs, what time a drag or
 * nudge gives, how fast the view scrolls at an edge, and which frame record lies nearest a time.
 * It also words times and zoom steps for display. The functions keep no state, so the caller holds
 * the press and marker times between events. New marker times are computed in signed 64 bits and
 * clamped to the show, and the record searches rest on LocateTime, whose result is checked before
 * use.
 */
#include "dxMarkerEditing.h"

#include <algorithm>
#include <cstdlib>

#include "dxShowFile.h"
#include "dxViewNavigationMath.h"

namespace {

// A frame record stands at `position` (not the end record, not one whose
// header is cut off) and lies in [from, showLength].
bool IsRecordIn(const dxShowFile& show, const dxRecordPosition& position, uint32_t from,
                uint32_t showLength) {
    const dxRecordCursor record(show.Records(), show.RecordAreaSize(), position.offset);
    if (!record.AtRecord() || record.IsEnd()) {
        return false;
    }
    return position.absTime >= from && position.absTime <= showLength;
}

}  // namespace

dxDragMode dxGrabMarkerAt(int x, uint32_t startMarker, uint32_t endMarker, uint32_t timeOffset,
                          uint32_t timePerPixel, int clientWidth) {
    // Distance from x to the marker's line, or -1 when it cannot grab it.
    auto reach = [&](uint32_t marker) -> int {
        int line = 0;
        if (!dxMarkerLineColumn(marker, timeOffset, timePerPixel, clientWidth, &line)) {
            return -1;
        }
        // The reach is the same on both sides of the line, except that it never extends further
        // left than one pixel before the trace area.
        if (x < std::max(kTraceLeft - 1, line - kMarkerReach) || x > line + kMarkerReach) {
            return -1;
        }
        return std::abs(x - line);
    };
    const int start = reach(startMarker);
    const int end = reach(endMarker);
    // On equal distances the start marker wins, so it is the one grabbed when both lines share a
    // column.
    if (start >= 0 && (end < 0 || start <= end)) {
        return dxDragMode::Start;
    }
    return end >= 0 ? dxDragMode::End : dxDragMode::None;
}

int64_t dxColumnTime(int x, uint32_t timeOffset, uint32_t timePerPixel) {
    // The result is not clamped and may be negative: with offset 100 and 50 ms per pixel, three
    // pixels left of the trace area gives -50.
    return int64_t(timeOffset) + (int64_t(x) - kTraceLeft) * int64_t(timePerPixel);
}

uint32_t dxDraggedMarkerTime(uint32_t markerAtPress, int64_t pressTime, int64_t pointerTime,
                             uint32_t showLength) {
    // The marker moves by the pointer's change in time, so it does not jump to the pointer: a
    // marker at 5000 pressed at 5020 and dragged to 5320 goes to 5300.
    const int64_t time = int64_t(markerAtPress) + (pointerTime - pressTime);
    return uint32_t(std::clamp<int64_t>(time, 0, showLength));
}

// Gives 0 on the trace columns, both outermost ones included. Beyond them, distances 1 to 4 give
// one column and 5 to 8 give two, up to the maximum; the result is negative on the left.
int dxEdgeScrollColumns(int x, int traceColumns) {
    const int right = kTraceLeft + traceColumns - 1;
    int distance = 0;
    if (x < kTraceLeft) {
        distance = x - kTraceLeft;
    } else if (x > right) {
        distance = x - right;
    } else {
        return 0;
    }
    // One column per tick at the edge, one more for every 4 pixels beyond.
    const int columns = std::min(kMaxEdgeScrollColumns, 1 + (std::abs(distance) - 1) / 4);
    return distance < 0 ? -columns : columns;
}

uint32_t dxNudgeByColumn(uint32_t marker, int direction, uint32_t timePerPixel,
                         uint32_t showLength) {
    const int64_t time = int64_t(marker) + int64_t(direction) * int64_t(timePerPixel);
    return uint32_t(std::clamp<int64_t>(time, 0, showLength));
}

bool dxNextRecordTime(const dxShowFile& show, uint32_t time, uint32_t& found) {
    // time + 1 would wrap to 0 here and find the show's first record.
    if (time == UINT32_MAX) {
        return false;
    }
    const dxRecordPosition position = show.LocateTime(time + 1);
    if (!IsRecordIn(show, position, time + 1, show.ShowLength())) {
        return false;
    }
    found = position.absTime;
    return true;
}

bool dxPreviousRecordTime(const dxShowFile& show, uint32_t time, uint32_t& found) {
    // The largest r below `time` whose first record at or after r still lies
    // before `time` is the last record time before it: a binary search over
    // LocateTime, which restarts from the show's checkpoints.
    const uint64_t limit = std::min<uint64_t>(time, uint64_t(show.ShowLength()) + 1);
    // Holds for every r up to the wanted record time and fails above it, which the binary search
    // needs. With records at 10, 40 and 70 and time 60, before(40) finds 40 but before(41) finds
    // 70.
    auto before = [&](uint32_t r, uint32_t& recordTime) {
        const dxRecordPosition position = show.LocateTime(r);
        if (!IsRecordIn(show, position, r, show.ShowLength()) || position.absTime >= limit) {
            return false;
        }
        recordTime = position.absTime;
        return true;
    };
    uint32_t recordTime = 0;
    // A limit of 0 would make limit - 1 wrap below, and before(0) establishes what the loop keeps
    // true of low.
    if (limit == 0 || !before(0, recordTime)) {
        return false;
    }
    uint32_t low = 0, high = uint32_t(limit - 1);  // before(low) holds
    while (low < high) {
        // Rounded up so that low = middle always makes progress: with low 4 and high 5, rounding
        // down would try 4 forever.
        const uint32_t middle = low + (high - low + 1) / 2;
        uint32_t t = 0;
        if (before(middle, t)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    // The loop wrote its finds to t, so recordTime still holds the first record's time until this
    // call.
    before(low, recordTime);
    found = recordTime;
    return true;
}

bool dxNearestRecordTime(const dxShowFile& show, uint32_t time, uint32_t& found) {
    uint32_t earlier = 0, later = 0;
    // A record at `time` itself is the last one before time + 1.
    const bool hasEarlier =
        dxPreviousRecordTime(show, time == UINT32_MAX ? time : time + 1, earlier);
    const bool hasLater = dxNextRecordTime(show, time, later);
    // A tie goes to the earlier record: with records at 40 and 60, time 50 gives 40.
    if (hasEarlier && (!hasLater || time - earlier <= later - time)) {
        found = earlier;
        return true;
    }
    if (hasLater) {
        found = later;
        return true;
    }
    return false;
}

wxString dxExactShowTime(uint32_t ms) {
    wxString text = dxFormatShowTime(ms);
    if (ms % 100 == 0) {
        return text;
    }
    wxString digits = wxString::Format("%u", ms);
    wxString grouped;
    const size_t length = digits.length();
    for (size_t i = 0; i < length; ++i) {
        // A space goes in where the digits left are a multiple of three, so 1234567 becomes 1 234
        // 567.
        if (i > 0 && (length - i) % 3 == 0) {
            grouped += ' ';
        }
        grouped += digits[i];
    }
    return text + " (" + grouped + " ms)";
}

wxString dxZoomLabel(uint32_t msPerPixel) {
    if (msPerPixel < 1000) {
        return wxString::Format("%u ms/px", msPerPixel);
    }
    // Tenths of a second, rounded, written without the locale's decimal mark.
    const uint32_t tenths = (msPerPixel + 50) / 100;
    // 1249 ms gives 12 tenths and reads 1.2, while 1250 gives 13 and reads 1.3.
    return wxString::Format("%u.%u s/px", tenths / 10, tenths % 10);
}

std::vector<wxString> dxZoomLabels() {
    std::vector<wxString> texts;
    for (int position = kZoomFirstPosition; position <= kZoomLastPosition; ++position) {
        const wxString text = dxZoomLabel(dxZoomTimePerPixel(position));
        // Rounding to tenths can give two zoom steps the same text, which is kept once.
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) {
            texts.push_back(text);
        }
    }
    return texts;
}

wxString dxWidestText(const std::vector<wxString>& texts,
                      const std::function<int(const wxString&)>& width) {
    wxString widest;
    int widestWidth = 0;
    for (const wxString& text : texts) {
        const int textWidth = width(text);
        // The first text is taken whatever its width, and later ones must be strictly wider, so
        // ties keep the earlier. An empty list gives an empty string.
        if (widest.empty() || textWidth > widestWidth) {
            widest = text;
            widestWidth = textWidth;
        }
    }
    return widest;
}
