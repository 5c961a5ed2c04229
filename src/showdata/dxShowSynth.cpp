/*
 * Turns a seed and a few sizes into a stream of show records, frame by frame. Each universe that
 * has started computes its levels, the generator compares them with what that universe sent last,
 * and the resulting record goes into a builder that is flushed to the sink in pieces. The entry
 * points at the end supply memory or a file as the sink and fill in the header once the area's
 * size is known. Output depends on the order of the random draws, so adding, dropping or moving
 * one changes the bytes an existing seed gives.
 */
#include "dxShowSynth.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "dxAtomicFile.h"
#include "dxShowBuilder.h"
#include "dxShowFormat.h"

namespace {

// splitmix64: tiny, fast and the same on every platform and library, which
// the standard distributions are not.
class SynthRandom {
public:
    explicit SynthRandom(uint64_t seed) : m_state(seed) {}

    // The state itself only steps by a constant; the mixing works on a copy and relies on unsigned
    // wrap-around.
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform enough for lighting: 0 to n - 1 (n > 0).
    uint32_t Below(uint32_t n) { return uint32_t(Next() % n); }
    // lo to hi, both included.
    uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
    // True for p of the 100 possible draws: 0 is never true, 100 always. It uses up one draw
    // either way.
    bool Percent(uint32_t p) { return Below(100) < p; }

private:
    uint64_t m_state;
};

// Dimmer plus red, green and blue: looks are made per fixture.
constexpr uint32_t kFixtureChannels = 4;
// A threshold, not a limit: it is tested after a whole frame, so a piece can run past it.
constexpr size_t kFlushBytes = 1 << 20;

// One universe of the generated rig. Its base look crossfades from cue to
// cue (the first fades in from black); a movement wave, a chase and short
// flashes play on top of it.
class SynthUniverse {
public:
    // The index is mixed into the seed so that each universe plays its own sequence; the + 1 keeps
    // the product from being zero for universe 0.
    SynthUniverse(uint8_t index, uint64_t firstFrame, uint32_t fps, uint64_t seed)
        : m_index(index),
          m_firstFrame(firstFrame),
          m_fps(fps),
          m_random(seed ^ (0xD1B54A32D192ED03ull * (index + 1ull))) {
        // 16 fixtures at least, so 64 channels or more: every range PickRange is asked for fits.
        m_patched = kFixtureChannels *
                    m_random.Between(16, dxShowFormat::kUniverseChannels / kFixtureChannels);
    }

    uint8_t Index() const { return m_index; }
    uint64_t FirstFrame() const { return m_firstFrame; }
    uint32_t Patched() const { return m_patched; }

    // Levels of all 512 channels at `frame` (not before the first frame);
    // frames must come in growing order.
    const std::array<uint8_t, dxShowFormat::kUniverseChannels>& LevelsAt(uint64_t frame) {
        // m_cueEnd starts at 0, so the first call starts a cue whatever its frame number, also in
        // a universe that begins late.
        if (frame >= m_cueEnd) {
            StartCue(frame);
        }
        // No draw is made while a flash is running. Otherwise the chance is 1 in two seconds'
        // worth of frames, 1 in 80 at 40 fps.
        if (m_flashEnd <= frame && m_random.Below(m_fps * 2) == 0) {
            StartFlash(frame);
        }
        // Rewriting every patched channel wipes the last frame's effects. The effects below then
        // overwrite in order: chase over wave, flash over both.
        for (uint32_t c = 0; c < m_patched; ++c) {
            m_levels[c] = BaseLevel(c, frame);
        }
        const uint64_t inCue = frame - m_cueStart;
        for (uint32_t k = 0; k < m_waveCount; ++k) {
            // A triangle wave, each channel a little behind the one before.
            const uint64_t period = m_wavePeriod;
            // Channel k lags by k / m_waveCount of a period; adding one period first keeps the
            // unsigned subtraction from wrapping. With period 40, 8 channels, k = 1 and inCue = 0
            // the lag is 5, pos is 35 and rise is 10, a quarter of the way from low to high.
            const uint64_t pos = (inCue + period - (k * period / m_waveCount) % period) % period;
            const uint64_t rise = pos * 2 < period ? pos * 2 : (period - pos) * 2;
            m_levels[m_waveFirst + k] =
                uint8_t(m_waveLow + (m_waveHigh - m_waveLow) * rise / period);
        }
        if (m_chaseCount > 0) {
            const uint32_t head = uint32_t((inCue / m_chaseStep) % m_chaseCount);
            for (uint32_t k = 0; k < m_chaseCount; ++k) {
                // Lights m_chaseWidth channels from the head on, wrapping round the end: with 8
                // channels, head 7 and width 2, channels 7 and 0 are lit.
                const bool lit = (k + m_chaseCount - head) % m_chaseCount < m_chaseWidth;
                m_levels[m_chaseFirst + k] = lit ? 255 : 0;
            }
        }
        if (frame < m_flashEnd) {
            std::fill_n(m_levels.begin() + m_flashFirst, m_flashCount, uint8_t(255));
        }
        return m_levels;
    }

private:
    // The look without effects, as StartCue needs it for the next fade's starting point. A fade of
    // 0 frames returns the target at once, which also keeps the division below from dividing by
    // zero.
    uint8_t BaseLevel(uint32_t c, uint64_t frame) const {
        const uint64_t elapsed = frame - m_fadeStart;
        if (elapsed >= m_fadeFrames) {
            return m_to[c];
        }
        // Signed, because a channel may fade down: from 200 to 100, a quarter of the way in, gives
        // 200 - 25 = 175.
        const int64_t span = int64_t(m_to[c]) - int64_t(m_from[c]);
        return uint8_t(int64_t(m_from[c]) + span * int64_t(elapsed) / int64_t(m_fadeFrames));
    }

    // A run of whole fixtures of `minCount` to `maxCount` channels; half of
    // them among the first channels, where a viewer looks first.
    void PickRange(uint32_t minCount, uint32_t maxCount, uint32_t& first, uint32_t& count) {
        count = m_random.Between(minCount, std::min(maxCount, m_patched));
        // Number of fixture-aligned starts that keep the range inside the patch: 64 patched
        // channels and a count of 10 give 14 slots, so the last start is 52 and the range ends at
        // channel 61.
        const uint32_t slots = (m_patched - count) / kFixtureChannels + 1;
        first =
            kFixtureChannels * m_random.Below(m_random.Percent(50) ? std::min(slots, 8u) : slots);
    }

    void NewLook() {
        // A few intensities shared across the rig make looks, not noise.
        const uint32_t palette[3] = {0, m_random.Between(40, 255), 255};
        for (uint32_t f = 0; f + kFixtureChannels <= m_patched; f += kFixtureChannels) {
            // The dimmer is always set anew, while each colour channel below has an even chance of
            // keeping what StartCue copied into m_to.
            m_to[f] =
                uint8_t(m_random.Percent(20) ? m_random.Below(256) : palette[m_random.Below(3)]);
            for (uint32_t k = 1; k < kFixtureChannels; ++k) {
                if (m_random.Percent(50)) {
                    m_to[f + k] = uint8_t(m_random.Below(256));
                }
            }
        }
    }

    void StartCue(uint64_t frame) {
        const bool first = m_cueEnd == 0;
        // Must run before m_to and the fade fields change, since BaseLevel reads them. On the
        // first cue they are all zero, which gives the fade from black.
        for (uint32_t c = 0; c < m_patched; ++c) {
            m_from[c] = BaseLevel(c, frame);
        }
        // Channels that NewLook leaves alone, or all of them when the look holds, now have equal
        // ends and stay still.
        m_to = m_from;
        m_fadeStart = frame;
        m_fadeFrames = 0;
        if (first || !m_random.Percent(15)) {  // otherwise the look holds
            NewLook();
            if (first || !m_random.Percent(15)) {  // otherwise a snap change
                // Half a second to four seconds: 20 to 160 frames at 40 fps.
                m_fadeFrames = std::max<uint32_t>(1, m_fps * m_random.Between(5, 40) / 10);
            }
        }
        m_cueStart = frame;
        // Two to twelve seconds, but longer than the fade, so that a look is reached before the
        // next cue: a 160-frame fade with a drawn length of 80 frames gets 161.
        m_cueEnd = frame + std::max<uint64_t>(uint64_t(m_fps) * m_random.Between(2, 12),
                                              m_fadeFrames + 1ull);
        m_waveCount = 0;
        if (m_random.Percent(60)) {
            PickRange(8, 48, m_waveFirst, m_waveCount);
            // One to eight seconds. A period of 1 would leave pos at 0 and the wave flat, hence
            // the minimum of 2.
            m_wavePeriod = std::max<uint32_t>(2, m_fps * m_random.Between(10, 80) / 10);
            m_waveLow = m_random.Below(100);
            // The low end is at most 99, so the lower bound here is at most 149 and stays under
            // 255.
            m_waveHigh = m_random.Between(m_waveLow + 50, 255);
        }
        m_chaseCount = 0;
        if (m_random.Percent(50)) {
            PickRange(8, 32, m_chaseFirst, m_chaseCount);
            m_chaseWidth = m_random.Between(1, 3);
            // LevelsAt divides by this, and at low frame rates the quotient can be 0, as in 1 / 2.
            m_chaseStep = std::max<uint32_t>(1, m_fps / m_random.Between(2, 10));
        }
    }

    void StartFlash(uint64_t frame) {
        PickRange(4, 24, m_flashFirst, m_flashCount);
        // A tenth to a quarter of a second, 4 to 10 frames at 40 fps, and at least one frame.
        m_flashEnd = frame + std::max<uint32_t>(1, m_fps / m_random.Between(4, 10));
    }

    uint8_t m_index;
    uint64_t m_firstFrame;
    uint32_t m_fps;
    SynthRandom m_random;
    uint32_t m_patched = 0;  // channels 0 to m_patched - 1 are in use

    // Channels from m_patched on are never written in any of these and stay 0.
    std::array<uint8_t, dxShowFormat::kUniverseChannels> m_from{}, m_to{}, m_levels{};
    uint64_t m_cueStart = 0, m_cueEnd = 0, m_fadeStart = 0;
    uint32_t m_fadeFrames = 0;

    uint32_t m_waveFirst = 0, m_waveCount = 0, m_wavePeriod = 2, m_waveLow = 0, m_waveHigh = 0;
    uint32_t m_chaseFirst = 0, m_chaseCount = 0, m_chaseWidth = 1, m_chaseStep = 1;
    uint64_t m_flashEnd = 0;
    uint32_t m_flashFirst = 0, m_flashCount = 0;
};

// Collects records in a builder and hands them to the sink in large pieces,
// so that a show of hours never sits in memory whole.
class SynthWriter {
public:
    explicit SynthWriter(const dxSynthSink& sink) : m_sink(sink) {}

    dxShowBuilder& Records() { return m_builder; }

    // Passes the collected records on once there are enough of them, or whatever is left when
    // `force` is set. False means generation must stop, with the reason in Error().
    bool Flush(bool force) {
        const std::vector<uint8_t>& area = m_builder.Area();
        if (area.empty() || (!force && area.size() < kFlushBytes)) {
            return true;
        }
        // Counted before the sink is called, so a piece that would pass the 32-bit limit, header
        // included, is never handed over.
        m_written += area.size();
        if (m_written > uint64_t(UINT32_MAX) - dxShowFormat::kHeaderSize) {
            m_error = "the show would be larger than a show file can hold (4 GiB)";
            return false;
        }
        if (!m_sink(area.data(), area.size())) {
            m_error = "writing the records failed";
            return false;
        }
        // A fresh builder starts the next piece; `area` refers into the old contents and must not
        // be used after this.
        m_builder = dxShowBuilder();
        return true;
    }

    uint64_t Written() const { return m_written; }
    const wxString& Error() const { return m_error; }

private:
    // Held by reference: the sink must outlive the writer.
    const dxSynthSink& m_sink;
    dxShowBuilder m_builder;
    uint64_t m_written = 0;
    wxString m_error;
};

}  // namespace

wxString dxCheckSynthOptions(const dxSynthOptions& options) {
    if (options.seconds < 1 || options.seconds > kSynthMaxSeconds) {
        return wxString::Format("the length must be 1 to %u seconds", kSynthMaxSeconds);
    }
    if (options.universes < 1 || options.universes > kSynthMaxUniverses) {
        return wxString::Format("the number of universes must be 1 to %u", kSynthMaxUniverses);
    }
    // The lower bound matters as much as the upper: the generator divides by fps and draws below
    // fps * 2.
    if (options.fps < 1 || options.fps > kSynthMaxFps) {
        return wxString::Format("the frame rate must be 1 to %u frames per second", kSynthMaxFps);
    }
    return wxString();
}

dxSynthResult dxGenerateSynthRecords(const dxSynthOptions& options, const dxSynthSink& sink,
                                     const dxSynthProgress& progress) {
    dxSynthResult result;
    result.error = dxCheckSynthOptions(options);
    if (!result.error.empty()) {
        return result;
    }
    const uint64_t totalFrames = uint64_t(options.seconds) * options.fps;

    std::vector<SynthUniverse> universes;
    for (uint32_t u = 0; u < options.universes; ++u) {
        // With more than one universe, the last one is switched on a fifth
        // of the way into the show.
        const bool late = options.universes > 1 && u == options.universes - 1;
        // A 60 second show at 40 fps has 2400 frames, so the late universe starts at frame 480, 12
        // seconds in.
        universes.emplace_back(uint8_t(u), late ? totalFrames / 5 : 0, options.fps, options.seed);
    }
    std::vector<std::array<uint8_t, dxShowFormat::kUniverseChannels>> sent(universes.size());
    std::vector<uint8_t> raw(dxShowFormat::kUniverseChannels);
    std::map<uint32_t, uint8_t> changed;

    SynthWriter writer(sink);
    uint32_t lastTime = 0;
    for (uint64_t frame = 0; frame < totalFrames; ++frame) {
        // Worked out from the frame number rather than summed up, so rounding does not build up:
        // 30 fps gives 0, 33, 66, 100 ms.
        const uint32_t time = uint32_t(frame * 1000 / options.fps);
        for (SynthUniverse& universe : universes) {
            if (frame < universe.FirstFrame()) {
                continue;
            }
            const std::array<uint8_t, dxShowFormat::kUniverseChannels>& levels =
                universe.LevelsAt(frame);
            std::array<uint8_t, dxShowFormat::kUniverseChannels>& previous = sent[universe.Index()];
            const uint64_t sinceFirst = frame - universe.FirstFrame();
            // Time since the previous record of any universe: the first record in a frame carries
            // the step, the others 0.
            const uint32_t delta = time - lastTime;
            lastTime = time;
            if (options.rawEvery > 0 && sinceFirst % options.rawEvery == 0) {
                raw.assign(levels.begin(), levels.end());
                writer.Records().Raw(delta, universe.Index(), raw);
            } else {
                // A universe's first compressed frame names every channel in
                // use; later ones only what changed (possibly nothing).
                changed.clear();
                for (uint32_t c = 0; c < universe.Patched(); ++c) {
                    // sinceFirst is 0 here only when rawEvery is 0; otherwise the first frame went
                    // out raw. It must be tested because `previous` is still all zero, and
                    // channels at 0 would be left out.
                    if (sinceFirst == 0 || levels[c] != previous[c]) {
                        changed.emplace_hint(changed.end(), c, levels[c]);
                    }
                }
                writer.Records().Compressed(delta, universe.Index(), changed);
            }
            // Needed after raw frames too, and as a copy: `levels` refers to the universe's own
            // array, which the next frame overwrites.
            previous = levels;
            ++result.records;
        }
        if (!writer.Flush(false)) {
            result.error = writer.Error();
            return result;
        }
        if (progress && frame % 4096 == 0) {
            progress(frame, totalFrames);
        }
    }
    writer.Records().End();
    ++result.records;
    if (!writer.Flush(true)) {
        result.error = writer.Error();
        return result;
    }
    if (progress) {
        progress(totalFrames, totalFrames);
    }
    result.ok = true;
    result.areaSize = writer.Written();
    // Fits 32 bits because dxCheckSynthOptions limits the seconds.
    result.showLength = options.seconds * 1000;
    return result;
}

std::vector<uint8_t> dxSynthShowBytes(const dxSynthOptions& options) {
    // Room for the header comes first, so the sink can simply append; it is filled in below.
    std::vector<uint8_t> bytes(dxShowFormat::kHeaderSize);
    const dxSynthResult result =
        dxGenerateSynthRecords(options, [&bytes](const uint8_t* data, size_t size) {
            bytes.insert(bytes.end(), data, data + size);
            return true;
        });
    if (!result.ok) {
        return {};
    }
    dxShowHeader::ForArea(uint32_t(result.areaSize), result.showLength).Write(bytes.data());
    return bytes;
}

bool dxWriteSynthShow(const wxString& path, const dxSynthOptions& options,
                      const dxSynthProgress& progress) {
    // Checked before the file is opened, so that refused options never touch the disk.
    const wxString refusal = dxCheckSynthOptions(options);
    if (!refusal.empty()) {
        wxLogError("Cannot generate a show: %s.", refusal);
        return false;
    }
    // The header, which needs the area's size, is written last.
    dxAtomicFile file(path, dxReplaceMode::Replace);
    if (!file.Open()) {
        return false;
    }
    // Zeros hold the header's place so that the records land behind it.
    unsigned char header[dxShowFormat::kHeaderSize] = {};
    const dxSynthResult result =
        file.Write(header, sizeof header)
            ? dxGenerateSynthRecords(
                  options,
                  [&file](const uint8_t* data, size_t size) { return file.Write(data, size); },
                  progress)
            : dxSynthResult();
    if (!result.ok) {
        // A failed write has been reported by the file itself.
        if (file.Error().empty()) {
            wxLogError("Cannot write the show to '%s': %s.", path, result.error);
        }
        return false;
    }
    dxShowHeader::ForArea(uint32_t(result.areaSize), result.showLength).Write(header);
    // Commit comes last and only after the header is in place, so an incomplete file never
    // replaces the old one.
    return file.WriteAt(0, header, sizeof header) && file.Commit();
}
