/*
 * Turns row numbers into channels and back for a view that may leave channels out. The shown
 * channels are stored in ascending order, which lets the way back be a binary search. The free
 * functions treat a null map as one row per channel.
 */
#include "dxRowMap.h"

#include <algorithm>

dxRowMap::dxRowMap(const dxChannelSet& channels) : m_all(false) {
    m_channels.reserve(channels.count());
    for (uint32_t c = 0; c < kChannelTotal; ++c) {
        if (channels[c]) {
            m_channels.push_back(uint16_t(c));
        }
    }
}

uint32_t dxRowMap::RowAtOrAfter(uint32_t channel) const {
    if (m_all) {
        return std::min(channel, kChannelTotal);
    }
    return uint32_t(std::lower_bound(m_channels.begin(), m_channels.end(), channel) -
                    m_channels.begin());
}

bool dxRowMap::Shows(uint32_t channel) const {
    const uint32_t row = RowAtOrAfter(channel);
    // With channels 3 and 7 kept, 5 lands on row 1, which holds 7, so it is not shown. The row
    // test comes first because past the last channel there is no row to read.
    return row < Rows() && Channel(row) == channel;
}

uint32_t dxRowCount(const dxRowMap* rows) {
    return rows == nullptr ? kChannelTotal : rows->Rows();
}

uint32_t dxChannelOfRow(const dxRowMap* rows, uint32_t row) {
    return rows == nullptr ? row : rows->Channel(row);
}

uint32_t dxDrawnRowsOf(const dxRowMap* rows, uint32_t visibleRows, uint32_t rowOffset) {
    const uint32_t total = dxRowCount(rows);
    return rowOffset >= total ? 0 : std::min(visibleRows, total - rowOffset);
}

wxString dxChannelsInUseText(const dxChannelSet& channels) {
    return wxString::Format("%zu of %u channels in use", channels.count(), kChannelTotal);
}
