#include "dxShowFileChannelWalker.h"
#include "dxShowFile.h"

#include <algorithm>

namespace {

// The sink of the plain replay: ignores what is written.
struct IgnoreWrites {
    void Written(uint32_t, uint32_t, const int32_t*) {}
};

}  // namespace

// ---------------------------------------------------------------------------
// dxShowFileChannelWalker

dxShowFileChannelWalker::dxShowFileChannelWalker(const dxShowFile* show, uint32_t count)
    : dxShowFileChannelWalker(show, count, nullptr) {}

dxShowFileChannelWalker::dxShowFileChannelWalker(const dxShowFile* show, uint32_t count,
                                                 dxCheckpointIndex* checkpoints)
    : m_showFile(show), m_checkpoints(show ? checkpoints : nullptr) {
    if (!m_showFile) {
        return;
    }
    m_values.reset(new int32_t[count]);
    m_count = count;
    Rewind();
}

void dxShowFileChannelWalker::CopyFrom(const dxShowFileChannelWalker& other) {
    if (this == &other) {
        return;
    }
    m_showFile = other.m_showFile;
    m_checkpoints = other.m_checkpoints;
    if (m_count != other.m_count || !m_values) {
        m_values.reset(other.m_values ? new int32_t[other.m_count] : nullptr);
        m_count = other.m_values ? other.m_count : 0;
    }
    if (m_values) {
        std::copy_n(other.m_values.get(), m_count, m_values.get());
    }
    m_time = other.m_time;
    m_entryIndex = other.m_entryIndex;
    m_replayed = other.m_replayed;
    m_absTime = other.m_absTime;
    m_endRecordPassed = other.m_endRecordPassed;
}

void dxShowFileChannelWalker::Rewind() {
    std::fill_n(m_values.get(), m_count, -1);
    m_time = 0;
    m_entryIndex = 0;
    m_replayed = true;
    m_absTime = 0;
    m_endRecordPassed = false;
    ApplyRecord(0);
}

void dxShowFileChannelWalker::Restore(const dxCheckpointIndex::Checkpoint& checkpoint) {
    for (uint32_t channel = 0; channel < m_count; ++channel) {
        m_values[channel] = checkpoint.Level(channel);
    }
    m_entryIndex = checkpoint.offset;
    m_absTime = checkpoint.absTime;
    m_time = uint32_t(checkpoint.absTime);
    m_endRecordPassed = checkpoint.endRecordPassed;
}

uint64_t dxShowFileChannelWalker::NextOffset() const {
    const dxRecordCursor record = Cursor(m_entryIndex);
    return record.AtRecord() ? record.NextOffset() : uint64_t(record.AreaSize()) + 1;
}

int dxShowFileChannelWalker::SetEntryIndex(uint32_t entryIndex) {
    const bool inOrder = m_showFile && m_replayed && entryIndex == NextOffset();
    const int result = ApplyRecord(entryIndex);
    if (result == 0 && !inOrder) {
        m_replayed = false;
    }
    return result;
}

int dxShowFileChannelWalker::ApplyRecord(uint32_t entryIndex) {
    if (!m_showFile) {
        m_time = 0;
        m_entryIndex = 0;
        return 1;
    }
    const dxRecordCursor record = Cursor(entryIndex);
    if (!record.AtRecord()) {
        return 1;
    }
    Apply(record);
    return 0;
}

void dxShowFileChannelWalker::Apply(const dxRecordCursor& record) {
    IgnoreWrites ignore;
    ApplyTo(record, ignore);
}

template <class Sink>
void dxShowFileChannelWalker::ApplyTo(const dxRecordCursor& record, Sink& sink) {
    m_entryIndex = record.Offset();
    const uint32_t delta = record.Delta();
    m_time += delta;
    m_absTime += delta;

    if (record.IsEnd()) {
        m_endRecordPassed = true;
    }
    // Locals, not members: a store through m_values could otherwise alias
    // m_count and force a reload for every level.
    struct Store {
        int32_t* values;
        Sink& sink;
        void Run(uint32_t first, uint32_t n, const unsigned char* levels) {
            for (uint32_t k = 0; k < n; ++k) {
                values[first + k] = levels[k];
            }
            sink.Written(first, n, values);
        }
        // A fixed seven slots with a select rather than a loop of 0 to 7: no
        // unpredictable loop exit in the hottest path.
        void WideRun(uint32_t first, uint32_t n, const unsigned char* levels) {
            for (uint32_t k = 0; k < 7; ++k) {
                values[first + k] = k < n ? int32_t(levels[k]) : values[first + k];
            }
            sink.Written(first, n, values);
        }
    } store{m_values.get(), sink};
    dxForEachLevelRun(record, m_count, store);
}

int dxShowFileChannelWalker::GetTime(uint32_t time) {
    IgnoreWrites ignore;
    return AdvanceTo(time, ignore, true);
}

int dxShowFileChannelWalker::GetTime(uint32_t time, dxLevelRangeTracker& tracker) {
    return AdvanceTo(time, tracker, false);
}

template <class Sink>
int dxShowFileChannelWalker::AdvanceTo(uint32_t time, Sink& sink, bool restartFromCheckpoints) {
    if (!m_showFile) {
        return -1;
    }
    if (m_time > time) {
        Rewind();
    }
    if (time > m_showFile->ShowLength()) {
        return -1;
    }
    const dxCheckpointIndex& index = Index();
    if (restartFromCheckpoints && m_replayed && m_count <= dxShowFile::kChannels) {
        // Every record up to a checkpoint whose time is below `time` lies
        // below it too (times only grow until they wrap, and a checkpoint
        // past a wrap is never below a 32-bit time): the advance would
        // replay them all, ending with the checkpoint's levels.
        const dxCheckpointIndex::Checkpoint* checkpoint = index.LatestBefore(time);
        if (checkpoint && checkpoint->offset > m_entryIndex &&
            checkpoint->offset - m_entryIndex >= index.JumpDistance()) {
            Restore(*checkpoint);
        }
    }
    // Checkpoints come from walkers that hold every stored channel and
    // replayed in order; none lies past a wrap of the show time.
    const bool records =
        m_checkpoints && m_replayed && m_count >= dxShowFile::kChannels && index.Enabled();
    dxRecordCursor record = Cursor(m_entryIndex);
    while (record.AtRecord()) {
        // The next record, when the current one is whole and a whole header
        // follows it.
        dxRecordCursor next = record;
        if (!next.Step() || !next.AtRecord()) {
            break;
        }
        if (uint32_t(m_time + next.Delta()) >= time) {
            break;
        }
        const uint32_t previous = m_entryIndex;
        ApplyTo(next, sink);
        record = next;
        if (records && index.OpensSlot(previous, m_entryIndex) && m_absTime <= UINT32_MAX) {
            m_checkpoints->Add(m_entryIndex, m_absTime, m_endRecordPassed, m_values.get());
        }
    }
    return 0;
}

int dxShowFileChannelWalker::GetValue(uint32_t channel) const {
    if (!m_values || channel >= m_count) {
        return -1;
    }
    return m_values[channel];
}
