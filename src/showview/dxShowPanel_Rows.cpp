// The rows of the show panel: every channel, or only the channels in use.
#include <algorithm>
#include <utility>

#include "dxShowPanel.h"

// m_channelOffset counts rows, not channels, so the map translates it. An offset beyond the map
// reads the last row: 12 with 10 rows gives row 9.
uint32_t dxShowPanel::TopChannel() const {
    const uint32_t rows = m_rowMap.Rows();
    if (rows == 0) {
        return 0;
    }
    return m_rowMap.Channel(std::min(m_channelOffset, rows - 1));
}

void dxShowPanel::SetChannelsInUse(const dxChannelSet& channels) {
    m_channelsInUse = channels;
    m_channelsInUseKnown = true;
    if (ShowsOnlyChannelsInUse()) {
        // Read through the old map, before ApplyRowMap replaces it.
        const uint32_t top = TopChannel();
        ApplyRowMap(dxRowMap(channels), top);
    }
}

// False only when the channels in use are not known yet; asking for the mode already shown
// succeeds and changes nothing.
bool dxShowPanel::ShowOnlyChannelsInUse(bool only) {
    if (only && !m_channelsInUseKnown) {
        return false;
    }
    if (only != ShowsOnlyChannelsInUse()) {
        const uint32_t top = TopChannel();
        ApplyRowMap(only ? dxRowMap(m_channelsInUse) : dxRowMap(), top);
    }
    return true;
}

void dxShowPanel::GoToChannel(uint32_t channel) {
    channel = std::min(channel, kChannelTotal - 1);
    // A channel the present map leaves out brings back the map of every channel.
    ApplyRowMap(m_rowMap.Shows(channel) ? m_rowMap : dxRowMap(), channel);
}

void dxShowPanel::ApplyRowMap(dxRowMap rows, uint32_t channel) {
    // The map and its row count come first: the new offset is looked up and clamped with them.
    m_rowMap = std::move(rows);
    m_channelTotal = m_rowMap.Rows();
    m_channelOffset = dxClampOffset(m_rowMap.RowAtOrAfter(channel),
                                    dxNavigationLimit(m_channelTotal, m_visibleChannels));
    // Both bars with the new row count and offset, and a repaint.
    Invalidate();
    UpdatePointerReadout();
}
