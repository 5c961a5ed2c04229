// Which channel each row of the show view shows: every channel in order, or
// only the channels a show uses. Rows, not channels, are what the view
// scrolls over, pages through and draws. wxBase only.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "dxShowViewGeometry.h"

using dxChannelSet = std::bitset<kChannelTotal>;

class dxRowMap {
public:
    // Every channel, row r showing channel r.
    dxRowMap() = default;
    // Only the channels in `channels`, in channel order.
    explicit dxRowMap(const dxChannelSet& channels);

    bool ShowsAll() const { return m_all; }
    uint32_t Rows() const { return m_all ? kChannelTotal : uint32_t(m_channels.size()); }
    // The channel of a row below Rows().
    uint32_t Channel(uint32_t row) const { return m_all ? row : m_channels[row]; }
    // The row of `channel`, or of the first shown channel after it; Rows()
    // when there is none.
    uint32_t RowAtOrAfter(uint32_t channel) const;
    bool Shows(uint32_t channel) const;

    bool operator==(const dxRowMap& other) const {
        return m_all == other.m_all && m_channels == other.m_channels;
    }
    bool operator!=(const dxRowMap& other) const { return !(*this == other); }

private:
    bool m_all = true;
    std::vector<uint16_t> m_channels;
};

// The same for a map that may be missing (null: every channel).
uint32_t dxRowCount(const dxRowMap* rows);
uint32_t dxChannelOfRow(const dxRowMap* rows, uint32_t row);
// Rows drawn from `rowOffset` on when `visibleRows` fit: none past the last.
uint32_t dxDrawnRowsOf(const dxRowMap* rows, uint32_t visibleRows, uint32_t rowOffset);

// "20 of 2048 channels in use".
wxString dxChannelsInUseText(const dxChannelSet& channels);
