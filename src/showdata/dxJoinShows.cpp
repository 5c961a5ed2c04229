#include "dxJoinShows.h"

#include <algorithm>
#include <exception>
#include <map>
#include <new>

#include <wx/log.h>

#include "dxShowBuilder.h"
#include "dxShowFile.h"
#include "dxShowFileChannelWalker.h"

namespace {

constexpr uint32_t kHeaderSize = dxShowFormat::kHeaderSize;
constexpr uint32_t kRecordHeaderSize = dxShowFormat::kRecordHeaderSize;
constexpr uint32_t kUniverseChannels = dxShowFormat::kUniverseChannels;
constexpr uint32_t kUniverses = dxShowFormat::kUniverses;

// What a piece adds to the file, worked out before anything is written so
// that the header can go first.
struct PiecePlan {
    const dxShowFile* show = nullptr;
    uint32_t start = 0;
    uint32_t length = 0;
    // The records that open the piece at its first moment; the first one's
    // delta is filled in as it is written.
    std::vector<unsigned char> opening;
    uint32_t firstOffset = 0;  // of the copied records in the source's area
    uint32_t copied = 0;       // bytes of them
    uint32_t firstTime = 0;    // source time of the first copied record
    uint32_t lastTime = 0;     // source time of the last one
    // The source's torn last record, rewritten, when it lies in the piece.
    std::vector<unsigned char> torn;
    uint32_t tornTime = 0;

    uint64_t Bytes() const { return opening.size() + uint64_t(copied) + torn.size(); }
};

void AppendRecord(std::vector<unsigned char>& out, uint16_t type,
                  const std::vector<uint8_t>& payload) {
    const size_t at = out.size();
    out.resize(at + kRecordHeaderSize + payload.size());
    dxWriteRecordHeader(&out[at], 0, uint16_t(payload.size()), type);
    std::copy(payload.begin(), payload.end(), out.begin() + ptrdiff_t(at + kRecordHeaderSize));
}

uint16_t TypeOf(uint8_t kind, uint32_t universe) {
    return uint16_t((kind << 8) | universe);
}

// The excerpt's snapshot: every channel of every universe, unset ones as 0.
std::vector<unsigned char> FullSnapshot(const dxShowFileChannelWalker& walker) {
    std::vector<unsigned char> out;
    out.reserve(kUniverses * (kRecordHeaderSize + kUniverseChannels));
    std::vector<uint8_t> levels(kUniverseChannels);
    for (uint32_t universe = 0; universe < kUniverses; ++universe) {
        for (uint32_t j = 0; j < kUniverseChannels; ++j) {
            const int level = walker.GetValue(universe * kUniverseChannels + j);
            levels[j] = level < 0 ? 0 : uint8_t(level);
        }
        AppendRecord(out, TypeOf(dxShowFormat::kKindRaw, universe), levels);
    }
    return out;
}

// A seam: the levels that are set, so that the others keep what the pieces
// before left them. A compressed frame of up to 511 levels takes at most 585
// bytes, inside the decoder's scan limit.
std::vector<unsigned char> SetLevelsSnapshot(const dxShowFileChannelWalker& walker) {
    std::vector<unsigned char> out;
    for (uint32_t universe = 0; universe < kUniverses; ++universe) {
        std::map<uint32_t, uint8_t> set;
        std::vector<uint8_t> all(kUniverseChannels);
        for (uint32_t j = 0; j < kUniverseChannels; ++j) {
            const int level = walker.GetValue(universe * kUniverseChannels + j);
            if (level >= 0) {
                set.emplace(j, uint8_t(level));
                all[j] = uint8_t(level);
            }
        }
        if (set.size() == kUniverseChannels) {
            AppendRecord(out, TypeOf(dxShowFormat::kKindRaw, universe), all);
        } else {
            AppendRecord(out, TypeOf(dxShowFormat::kKindCompressed, universe),
                         dxEncodeCompressed(set));
        }
    }
    return out;
}

// A torn record as a compressed frame of the levels that a replay applies
// from it, keyed from its universe's first channel as the original was. The
// shortest encoding of those levels never reads further than the original
// did, so it stays inside the scan limit wherever the original was read.
std::vector<unsigned char> RewriteTorn(const dxRecordCursor& record) {
    struct Collect {
        uint32_t base;
        std::map<uint32_t, uint8_t> levels;
        void Run(uint32_t first, uint32_t n, const unsigned char* values) {
            for (uint32_t k = 0; k < n; ++k) {
                levels[first + k - base] = values[k];
            }
        }
        void WideRun(uint32_t first, uint32_t n, const unsigned char* values) {
            Run(first, n, values);
        }
    } collect{uint32_t(record.Universe()) * kUniverseChannels, {}};
    dxForEachLevelRun(record, dxShowFormat::kChannels, collect);
    std::vector<unsigned char> out;
    AppendRecord(out, TypeOf(dxShowFormat::kKindCompressed, record.Universe()),
                 dxEncodeCompressed(collect.levels));
    dxWriteU32(out.data(), record.Delta());
    return out;
}

PiecePlan PlanPiece(const dxShowPiece& piece, bool first) {
    const dxShowFile& show = *piece.show;
    PiecePlan plan;
    plan.show = piece.show;
    plan.start = piece.start;
    plan.length = piece.Length();

    // The snapshot replay comes first: the checkpoints it leaves behind
    // shorten the two searches. A start past the show's end takes the
    // levels standing at its end.
    dxShowFileChannelWalker walker(piece.show, dxShowFormat::kChannels);
    walker.GetTime(std::min(piece.start, show.ShowLength()));
    plan.opening = first ? FullSnapshot(walker) : SetLevelsSnapshot(walker);

    const dxRecordPosition from = show.LocateTime(piece.start);
    const dxRecordPosition to = show.LocateTime(piece.end);
    plan.firstOffset = from.offset;
    plan.copied = to.offset > from.offset ? to.offset - from.offset : 0;
    plan.firstTime = from.absTime;
    plan.lastTime = to.previousTime;
    // A torn record before the start is in the snapshot already.
    if (to.tornBefore && !from.tornBefore) {
        plan.torn = RewriteTorn(dxRecordCursor(show.Records(), show.RecordAreaSize(), to.offset));
        plan.tornTime = to.absTime;
    }
    return plan;
}

// Writes the planned pieces; `out` is open.
void WritePieces(dxAtomicFile& out, const std::vector<PiecePlan>& plans, uint32_t areaSize,
                 uint32_t showLength) {
    uint32_t pieceTime = 0;  // where the piece begins in the new show
    uint32_t lastTime = 0;   // of the last record written
    for (size_t i = 0; i < plans.size(); ++i) {
        const PiecePlan& plan = plans[i];
        // Header (once), the opening records and the first copied record's
        // header: one write.
        std::vector<unsigned char> head(i == 0 ? kHeaderSize : 0);
        if (i == 0) {
            dxShowHeader::ForArea(areaSize, showLength).Write(head.data());
        }
        const size_t openingAt = head.size();
        head.insert(head.end(), plan.opening.begin(), plan.opening.end());
        dxWriteU32(&head[openingAt], pieceTime - lastTime);
        lastTime = pieceTime;
        const unsigned char* records = plan.show->Records();
        if (plan.copied > 0) {
            // Its delta counted from a record that is not in the piece; it
            // now counts from the piece's start.
            const size_t at = head.size();
            head.insert(head.end(), records + plan.firstOffset,
                        records + plan.firstOffset + kRecordHeaderSize);
            dxWriteU32(&head[at], plan.firstTime - plan.start);
            lastTime = pieceTime + (plan.lastTime - plan.start);
        }
        out.Write(head.data(), head.size());
        if (plan.copied > 0) {
            out.Write(records + plan.firstOffset + kRecordHeaderSize,
                      plan.copied - kRecordHeaderSize);
        }
        if (!plan.torn.empty()) {
            std::vector<unsigned char> torn = plan.torn;
            const uint32_t tornTime = pieceTime + (plan.tornTime - plan.start);
            dxWriteU32(torn.data(), tornTime - lastTime);
            lastTime = tornTime;
            out.Write(torn.data(), torn.size());
        }
        pieceTime += plan.length;
    }
    const unsigned char endRecord[kRecordHeaderSize] = {};
    out.Write(endRecord, kRecordHeaderSize);
}

}  // namespace

bool dxJoinShows(const wxString& path, const std::vector<dxShowPiece>& pieces, dxReplaceMode mode) {
    try {
        std::vector<PiecePlan> plans;
        uint64_t areaSize = kRecordHeaderSize;  // the end record
        uint64_t showLength = 0;
        for (const dxShowPiece& piece : pieces) {
            if (piece.show == nullptr || piece.Length() == 0) {
                continue;
            }
            plans.push_back(PlanPiece(piece, plans.empty()));
            areaSize += plans.back().Bytes();
            showLength += piece.Length();
        }
        if (areaSize > UINT32_MAX - kHeaderSize) {
            wxLogError("Cannot save the show to '%s': it is too large for a show file.", path);
            return false;
        }
        if (showLength > UINT32_MAX) {
            wxLogError(
                "Cannot save the show to '%s': it would last longer than a show file can "
                "say (%u ms).",
                path, UINT32_MAX);
            return false;
        }
        dxAtomicFile out(path, mode);
        if (!out.Open()) {
            return false;
        }
        if (!plans.empty()) {
            WritePieces(out, plans, uint32_t(areaSize), uint32_t(showLength));
        }
        return out.Commit();
    } catch (const std::bad_alloc&) {
        wxLogError("Not enough memory to save the show to '%s'.", path);
    } catch (const std::exception& failure) {
        wxLogError("Cannot save the show to '%s': %s.", path, failure.what());
    }
    return false;
}

bool dxSaveShowWithout(const dxShowFile& show, const wxString& path, uint32_t start, uint32_t end,
                       dxReplaceMode mode) {
    const uint32_t length = show.ShowLength();
    start = std::min(start, length);
    end = std::min(end, length);
    if (start >= end) {
        return show.SaveShow(path, 0, 0, mode);  // nothing taken out
    }
    return dxJoinShows(path, {{&show, 0, start}, {&show, end, length}}, mode);
}
