// tavrin-bench: measures whether loading, painting and saving a long show
// cost what is shown or written rather than where in the show it lies. Each
// figure is a ratio of two medians taken in the same run on a generated
// two-hour, four-universe, 40 fps show. Run it under xvfb-run; it is a
// measurement, never a test.
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExchangeBench.h"
#include "LiveBench.h"
#include "TavrinEditFrame.h"
#include "dxJoinShows.h"
#include "dxShowAnalysis.h"
#include "dxShowFile.h"
#include "dxShowFileChannelWalker.h"
#include "dxShowPanel.h"
#include "dxSummaryColumnLevels.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

namespace {

constexpr uint32_t kShowSeconds = 2 * 60 * 60;
constexpr uint32_t kShowUniverses = 4;
constexpr uint32_t kShowFps = 40;
constexpr int kPanelWidth = 1920;
constexpr int kPanelHeight = 1080;
constexpr uint32_t kLastMinute = 60000;
constexpr uint32_t kExcerptLength = 10000;

const char kUsage[] =
    "Usage: tavrin-bench [--json] [--no-index] [--no-cache] [--runs N] [--scale S]\n"
    "                    [--repaints | --stages | --exchange | --live [MINUTES]]\n"
    "\n"
    "Generates (once, into the build folder) a two-hour, four-universe, 40 fps\n"
    "show with tavrin-show synth and measures loading, painting a 1920x1080\n"
    "panel and saving an excerpt, as ratios of medians. Needs a display: run\n"
    "it under xvfb-run.\n"
    "\n"
    "  --json       one JSON object instead of a table\n"
    "  --no-index   turn the checkpoint index off (replays from the first record)\n"
    "  --no-cache   paint every picture in full, keeping no traces\n"
    "  --runs N     measured runs per case, 3 to 101, default 9 (after 2 warm-ups)\n"
    "  --scale S    run the toolkit at content scale S, 1 to 3 (sets GDK_SCALE),\n"
    "               default: as the environment says\n"
    "  --repaints   instead: how long the editor's panel, 1920x1080 in a shown\n"
    "               window, takes from a scroll, zoom or resize to the picture\n"
    "               reaching the X server, once the show's replay after opening\n"
    "               is done; and how long after the last of 50 zoom keys 20 ms\n"
    "               apart the editor's window shows its zoom (held_zoom)\n"
    "  --stages     instead: the parts of a full paint of the start view and of\n"
    "               the whole-show view, each timed alone\n"
    "  --exchange   instead: on a 30-minute show, OLA import against reading\n"
    "               the file as it does with a memchr scan for newlines\n"
    "               (ola_import_vs_scan) and FSEQ zstd import against decoding\n"
    "               its blocks with libzstd alone (fseq_import_vs_zstd), and\n"
    "               the peak memory of each import and export run by tavrin-show\n"
    "  --live [MINUTES]\n"
    "               instead: play the show's first MINUTES (default 10) to olad\n"
    "               (127.0.0.1:9010) on universes 1 to 4 while the recorder takes\n"
    "               them back; the lateness of each level change (median, 99th\n"
    "               percentile) and the drift from the first to the last minute.\n"
    "               Skipped, with a message, without olad\n";

struct Options {
    bool json = false;
    bool index = true;
    bool cache = true;
    int runs = 9;
    int warmups = 2;
    bool repaints = false;
    bool stages = false;
    bool exchange = false;
    uint32_t liveMinutes = 0;  // 0: no --live
    int scale = 0;             // 0: GDK_SCALE as it is
};

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double MedianOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

// Runs each case (which times its own work and gives milliseconds) in turn,
// a few rounds to warm up, then `runs` rounds, and gives each one's median.
// Taken in turn, the two sides of a ratio meet the same load of the machine.
std::vector<double> Medians(const Options& options,
                            const std::vector<std::function<double()>>& cases) {
    for (int i = 0; i < options.warmups; ++i) {
        for (const auto& once : cases) {
            once();
        }
    }
    std::vector<std::vector<double>> times(cases.size());
    for (int i = 0; i < options.runs; ++i) {
        for (size_t c = 0; c < cases.size(); ++c) {
            times[c].push_back(cases[c]());
        }
    }
    std::vector<double> medians;
    for (const auto& caseTimes : times) {
        medians.push_back(MedianOf(caseTimes));
    }
    return medians;
}

// Runs `once` (which times its own work and gives milliseconds) a few times
// to warm up, then `runs` times, and gives the median.
double Median(const Options& options, const std::function<double()>& once) {
    return Medians(options, {once})[0];
}

template <class Work>
double Timed(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return Milliseconds(std::chrono::steady_clock::now() - start);
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The show, generated by the built tavrin-show the first time.
bool EnsureShow(const wxString& path, bool quiet) {
    if (wxFileExists(path)) {
        return true;
    }
    if (!quiet) {
        std::fprintf(stderr, "Generating %s (once) ...\n", path.utf8_str().data());
    }
    const std::string command = Quoted(TAVRIN_SHOW_PROGRAM) + " synth " +
                                Quoted(std::string(path.utf8_str())) + " --seconds " +
                                std::to_string(kShowSeconds) + " --universes " +
                                std::to_string(kShowUniverses) + " --fps " +
                                std::to_string(kShowFps) + (quiet ? " 2>/dev/null" : "");
    if (std::system(command.c_str()) != 0 || !wxFileExists(path)) {
        std::fprintf(stderr, "tavrin-bench: generating the show with '%s' failed\n",
                     command.c_str());
        return false;
    }
    return true;
}

// The replay of the whole show that the editor runs on its worker after
// opening, its checkpoints installed in the show as the editor installs
// them; gives how long it took.
double AnalyseAsTheEditorDoes(dxShowFile& show, dxShowAnalysis& analysis) {
    dxShowAnalysisOptions options;
    options.checkpointSpacing = show.Checkpoints().Spacing();
    const double ms = Timed([&] {
        dxAnalyseShow(show.Records(), show.RecordAreaSize(), show.ShowLength(), options, nullptr,
                      analysis);
    });
    show.Checkpoints() = std::move(analysis.checkpoints);
    return ms;
}

// Frame records in the record area, the end record included.
uint64_t CountRecords(const dxShowFile& show) {
    const unsigned char* area = show.Records();
    const uint64_t size = show.RecordAreaSize();
    uint64_t offset = 0, records = 0;
    while (area && offset + dxShowFile::kRecordHeaderSize <= size) {
        const uint64_t next = offset + dxShowFile::kRecordHeaderSize + dxReadU16(area + offset + 4);
        if (next > size) {
            break;
        }
        ++records;
        if (dxReadU16(area + offset + 6) == 0) {
            break;
        }
        offset = next;
    }
    return records;
}

// A shown top-level window with a 1920x1080 client area. Drawing into it is
// timed until the X server has done so: the least any paint that reaches the
// screen costs is the blit of a bitmap of its device size.
class BenchWindow {
public:
    BenchWindow() {
        m_frame = new wxFrame(nullptr, wxID_ANY, "tavrin-bench", wxPoint(0, 0));
        m_frame->SetClientSize(kPanelWidth, kPanelHeight);
        m_frame->Show();
        for (int i = 0; i < 20; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
        m_bitmap.CreateWithDIPSize(wxSize(kPanelWidth, kPanelHeight),
                                   m_frame->GetContentScaleFactor(), 24);
    }
    ~BenchWindow() {
        m_frame->Destroy();
        wxYield();
    }
    // The bitmap blitted, a picture of the panel at the window's scale.
    wxBitmap& Bitmap() { return m_bitmap; }
    double Blit() {
        return Draw([&](wxDC& dc) { dc.DrawBitmap(m_bitmap, 0, 0); });
    }
    double Draw(const std::function<void(wxDC&)>& draw) {
        return Timed([&] {
            {
                wxClientDC dc(m_frame);
                draw(dc);
            }
            XSync(wxGetX11Display(), False);
        });
    }
    wxSize ClientSize() const { return m_frame->GetClientSize(); }
    double Scale() const { return m_frame->GetContentScaleFactor(); }

private:
    wxFrame* m_frame;
    wxBitmap m_bitmap;
};

// Paints the panel picture into a bitmap of the window's device size
// through a new memory DC per paint, as the panel paints through a new paint
// DC: the renderer's raster at the window's scale, in one blit.
class PanelPictures {
public:
    PanelPictures(BenchWindow& window, bool cache) : m_font(dxShowViewFont()) {
        m_bitmap.CreateWithDIPSize(wxSize(kPanelWidth, kPanelHeight), window.Scale(), 24);
        m_renderer.SetCacheEnabled(cache);
    }
    // A paint after the view changed.
    double FullPaint(dxShowViewState state) {
        m_renderer.Forget();
        return Paint(state);
    }
    double Paint(dxShowViewState& state) {
        return Timed([&] {
            wxMemoryDC dc(m_bitmap);
            m_renderer.Paint(dc, wxSize(kPanelWidth, kPanelHeight), state, m_font);
        });
    }
    // A paint onto the bitmap that holds the last one, as the panel shows a
    // marker move on its window: only what changed goes onto it.
    double PaintChanges(dxShowViewState& state) {
        return Timed([&] {
            wxMemoryDC dc(m_bitmap);
            m_renderer.PaintChanges(dc, wxSize(kPanelWidth, kPanelHeight), state, m_font);
        });
    }
    const dxShowViewRenderer& Renderer() const { return m_renderer; }

private:
    wxBitmap m_bitmap;
    wxFont m_font;
    dxShowViewRenderer m_renderer;
};

struct Figures {
    double load = 0, read = 0, warmRead = 0;
    double paintStart = 0, paintEnd = 0, paintFit = 0, paintFitNoCache = 0;
    double firstPaint = 0, warmPaint = 0, analysis = 0;
    size_t summaryBytes = 0;
    uint32_t summaryBucket = 0;
    double paintNoCache = 0, windowBlit = 0;
    wxSize blitSize, display;
    double scale = 1;
    double drag = 0, dragFullPaint = 0;
    double excerpt = 0, write = 0, writeSync = 0;
    uint64_t excerptBytes = 0;
    double join = 0, joinWriteSync = 0;
    uint64_t joinBytes = 0;
    uint64_t reusedDrags = 0;
    size_t indexBytes = 0;
    size_t checkpoints = 0;
    uint32_t fitTimePerPixel = 0;
};

// Writes `size` bytes to `path` with one write, flushed to the disk or not.
double WriteOnce(const wxString& path, const std::vector<unsigned char>& bytes, bool sync) {
    return Timed([&] {
        wxFile out(path, wxFile::write);
        if (!out.IsOpened() || out.Write(bytes.data(), bytes.size()) != bytes.size() ||
            (sync && !out.Flush())) {
            std::fprintf(stderr, "tavrin-bench: writing %s failed\n", path.utf8_str().data());
        }
    });
}

bool Measure(const Options& options, const wxString& showPath, const wxString& folder,
             dxShowFile& show, Figures& figures) {
    // Loading, against one read of the file into a fresh buffer and into a
    // buffer whose pages are already touched.
    {
        dxShowFile loaded;
        std::vector<unsigned char> touched(size_t(wxFileName::GetSize(showPath).GetValue()), 1);
        const auto read = [&](unsigned char* buffer, size_t size) {
            wxFile in(showPath);
            if (in.Read(buffer, size) != ssize_t(size)) {
                std::fprintf(stderr, "tavrin-bench: reading the show failed\n");
            }
        };
        const std::vector<double> medians = Medians(
            options,
            {[&] { return Timed([&] { loaded.LoadShow(showPath); }); },
             [&] {
                 return Timed([&] {
                     std::unique_ptr<unsigned char[]> buffer(new unsigned char[touched.size()]);
                     read(buffer.get(), touched.size());
                 });
             },
             [&] { return Timed([&] { read(touched.data(), touched.size()); }); }});
        figures.load = medians[0];
        figures.read = medians[1];
        figures.warmRead = medians[2];
    }

    if (show.LoadShow(showPath) != 0) {
        return false;
    }
    if (!options.index) {
        show.SetCheckpointSpacing(0);
    }
    const uint32_t length = show.ShowLength();
    BenchWindow window;
    PanelPictures pictures(window, options.cache);

    // The replay of the whole show that the editor runs on its worker after
    // opening; every view below has its result, as the editor's do once it
    // is done.
    dxShowAnalysis analysis;
    figures.analysis = AnalyseAsTheEditorDoes(show, analysis);
    figures.summaryBytes = analysis.summary.MemoryBytes();
    figures.summaryBucket = analysis.summary.BucketTime();

    dxShowViewState start;
    start.showFile = &show;
    start.checkpoints = &show.Checkpoints();
    start.analysis = &analysis;
    dxShowViewState opened = start;
    opened.markers.end = length;
    dxShowViewState end = start;
    end.timeOffset = length - kLastMinute;
    end.markers.start = length / 2;
    end.markers.end = length;
    dxShowViewState fit = start;
    const uint32_t columns = uint32_t(dxTraceColumns(kPanelWidth));
    fit.timePerPixel = (length + columns - 1) / columns;
    fit.markers.end = length;
    figures.fitTimePerPixel = fit.timePerPixel;
    // A drag of the end marker in the view at the end of the show, the start
    // marker in the middle of the show: a full paint, then the marker one
    // column on (left and right in turn), repainted from the kept traces.
    dxShowViewState drag = end;
    drag.markers.end =
        dxTimeOfColumn(kTraceLeft + int(columns / 2), drag.timeOffset, drag.timePerPixel);
    drag.markers.drag = dxDragMode::End;
    const uint32_t dragHome = drag.markers.end;
    PanelPictures dragPictures(window, options.cache);
    uint64_t dragPaints = 0;
    int step = 1;

    // The first paint of a show just opened: nothing replayed yet, the
    // replay of the whole show still running (the end marker's level column
    // waits for it).
    PanelPictures first(window, options.cache);
    dxShowFile justOpened;
    // Full paints with no cache, against drawing as large a bitmap into the
    // window.
    PanelPictures plain(window, false);
    {
        wxMemoryDC dc(window.Bitmap());
        dxDrawShowView(dc, wxSize(kPanelWidth, kPanelHeight), start, dxShowViewFont());
    }
    figures.blitSize = window.ClientSize();
    figures.scale = window.Scale();
    figures.display = wxDisplay().GetGeometry().GetSize();

    // The paints in turn, so that each ratio's two sides meet the same load.
    const std::vector<double> paints =
        Medians(options, {
                             [&] { return pictures.FullPaint(start); },
                             [&] { return pictures.FullPaint(end); },
                             [&] { return pictures.FullPaint(fit); },
                             [&] { return plain.FullPaint(start); },
                             [&] { return plain.FullPaint(fit); },
                             [&] { return window.Blit(); },
                             [&] {
                                 drag.markers.end = dragHome;
                                 return dragPictures.FullPaint(drag);
                             },
                             [&] {
                                 drag.markers.end = step > 0 ? dragHome + drag.timePerPixel
                                                             : dragHome - drag.timePerPixel;
                                 step = -step;
                                 const uint64_t reused = dragPictures.Renderer().ReusedPaints();
                                 const double ms = dragPictures.PaintChanges(drag);
                                 dragPaints += dragPictures.Renderer().ReusedPaints() - reused;
                                 return ms;
                             },
                         });
    figures.paintStart = paints[0];
    figures.paintEnd = paints[1];
    figures.paintFit = paints[2];
    figures.paintNoCache = paints[3];
    figures.paintFitNoCache = paints[4];
    figures.windowBlit = paints[5];
    figures.dragFullPaint = paints[6];
    figures.drag = paints[7];
    figures.reusedDrags = dragPaints;

    // The first paint, in turn with the same view painted once the replay
    // is done; apart from the paints above, as each one loads the show anew.
    const std::vector<double> firstPaints =
        Medians(options, {[&] {
                              justOpened.LoadShow(showPath);
                              dxShowViewState state;
                              state.showFile = &justOpened;
                              state.checkpoints = &justOpened.Checkpoints();
                              state.markers.end = justOpened.ShowLength();
                              state.analysisPending = true;
                              return first.FullPaint(state);
                          },
                          [&] { return pictures.FullPaint(opened); }});
    figures.firstPaint = firstPaints[0];
    figures.warmPaint = firstPaints[1];

    // Saving the last ten seconds, against writing as many bytes at once.
    const wxString excerptPath = wxFileName(folder, "tavrin-bench-excerpt.show").GetFullPath();
    const wxString copyPath = wxFileName(folder, "tavrin-bench-copy.bin").GetFullPath();
    bool saved = show.SaveShow(excerptPath, length - kExcerptLength, length);
    if (!saved) {
        return false;
    }
    figures.excerptBytes = uint64_t(wxFileName::GetSize(excerptPath).GetValue());
    const std::vector<unsigned char> bytes(figures.excerptBytes, 0x5a);
    const std::vector<double> saves = Medians(
        options, {[&] {
                      return Timed([&] {
                          saved =
                              show.SaveShow(excerptPath, length - kExcerptLength, length) && saved;
                      });
                  },
                  [&] { return WriteOnce(copyPath, bytes, false); },
                  [&] { return WriteOnce(copyPath, bytes, true); }});
    figures.excerpt = saves[0];
    figures.write = saves[1];
    figures.writeSync = saves[2];
    wxRemoveFile(excerptPath);
    wxRemoveFile(copyPath);
    if (!saved) {
        return false;
    }

    // Joining the two halves of the show, against a flushed write of as many
    // bytes (a join flushes too).
    const wxString joinPath = wxFileName(folder, "tavrin-bench-join.show").GetFullPath();
    const std::vector<dxShowPiece> halves = {{&show, 0, length / 2}, {&show, length / 2, length}};
    if (!dxJoinShows(joinPath, halves)) {
        return false;
    }
    figures.joinBytes = uint64_t(wxFileName::GetSize(joinPath).GetValue());
    const std::vector<unsigned char> joinBytes(figures.joinBytes, 0x5a);
    const std::vector<double> joins = Medians(
        options, {[&] { return Timed([&] { saved = dxJoinShows(joinPath, halves) && saved; }); },
                  [&] { return WriteOnce(copyPath, joinBytes, true); }});
    figures.join = joins[0];
    figures.joinWriteSync = joins[1];
    wxRemoveFile(joinPath);
    wxRemoveFile(copyPath);
    if (!saved) {
        return false;
    }

    // The index as large as it gets: after a replay of the whole show.
    {
        dxShowFileChannelWalker walker(&show, kChannelTotal, &show.Checkpoints());
        walker.GetTime(length);
    }
    figures.indexBytes = show.Checkpoints().MemoryBytes();
    figures.checkpoints = show.Checkpoints().Count();
    return true;
}

struct Ratio {
    const char* key;
    double value;
    double target;
};

double Over(double a, double b) {
    return b > 0 ? a / b : 0;
}

void Print(const Options& options, const dxShowFile& show, uint64_t fileBytes, const Figures& f) {
    const double area = double(show.RecordAreaSize());
    const Ratio ratios[] = {
        {"load_vs_read", Over(f.load, f.read), 1.3},
        {"load_vs_warm_read", Over(f.load, f.warmRead), 3},
        {"paint_end_vs_start", Over(f.paintEnd, f.paintStart), 1.2},
        {"first_paint_vs_paint", Over(f.firstPaint, f.warmPaint), 1.5},
        {"summary_fraction", area > 0 ? double(f.summaryBytes) / area : 0, 0.2},
        {"paint_vs_window_blit", Over(f.paintNoCache, f.windowBlit), 2.5},
        {"paint_fit_vs_window_blit", Over(f.paintFitNoCache, f.windowBlit), 2.5},
        {"drag_vs_paint", Over(f.drag, f.dragFullPaint), 0.25},
        // SaveShow flushes to the disk: against a flushed write.
        {"excerpt_end_vs_copy", Over(f.excerpt, f.writeSync), 3},
        {"join_vs_copy", Over(f.join, f.joinWriteSync), 3},
        {"index_fraction", area > 0 ? double(f.indexBytes) / area : 0, 0.05},
    };
    const std::pair<const char*, double> medians[] = {
        {"load", f.load},
        {"read", f.read},
        {"warm_read", f.warmRead},
        {"paint_start", f.paintStart},
        {"paint_end", f.paintEnd},
        {"paint_fit", f.paintFit},
        {"first_paint", f.firstPaint},
        {"warm_paint", f.warmPaint},
        {"analysis_once", f.analysis},
        {"paint_no_cache_start", f.paintNoCache},
        {"paint_no_cache_fit", f.paintFitNoCache},
        {"window_blit", f.windowBlit},
        {"drag", f.drag},
        {"drag_full_paint", f.dragFullPaint},
        {"excerpt_end", f.excerpt},
        {"write", f.write},
        {"write_fsync", f.writeSync},
        {"join_halves", f.join},
        {"join_write_fsync", f.joinWriteSync},
    };
    const uint64_t records = CountRecords(show);

    if (options.json) {
        std::printf("{");
        for (const Ratio& ratio : ratios) {
            std::printf("\"%s\": %.4f, ", ratio.key, ratio.value);
        }
        std::printf("\"scale\": %g, ", f.scale);
        std::printf("\"medians_ms\": {");
        for (size_t i = 0; i < std::size(medians); ++i) {
            std::printf("%s\"%s\": %.3f", i ? ", " : "", medians[i].first, medians[i].second);
        }
        std::printf(
            "}, \"show\": {\"bytes\": %llu, \"record_area_bytes\": %u, \"records\": %llu, "
            "\"length_ms\": %u}, ",
            (unsigned long long)fileBytes, show.RecordAreaSize(), (unsigned long long)records,
            show.ShowLength());
        std::printf(
            "\"excerpt_bytes\": %llu, \"join_bytes\": %llu, \"index_bytes\": %zu, "
            "\"checkpoints\": %zu, "
            "\"fit_ms_per_px\": %u, \"drag_paints_reusing_traces\": %llu, "
            "\"summary_bytes\": %zu, \"summary_bucket_ms\": %u, ",
            (unsigned long long)f.excerptBytes, (unsigned long long)f.joinBytes, f.indexBytes,
            f.checkpoints, f.fitTimePerPixel, (unsigned long long)f.reusedDrags, f.summaryBytes,
            f.summaryBucket);
        std::printf("\"blit_window\": [%d, %d], \"display\": [%d, %d], ", f.blitSize.GetWidth(),
                    f.blitSize.GetHeight(), f.display.GetWidth(), f.display.GetHeight());
        std::printf("\"options\": {\"index\": %s, \"cache\": %s, \"runs\": %d, \"warmups\": %d}}\n",
                    options.index ? "true" : "false", options.cache ? "true" : "false",
                    options.runs, options.warmups);
        return;
    }

    std::printf(
        "Show: %llu bytes, %llu records, %u ms; index %s, trace cache %s; median of %d "
        "runs after %d warm-ups\n\n",
        (unsigned long long)fileBytes, (unsigned long long)records, show.ShowLength(),
        options.index ? "on" : "off", options.cache ? "on" : "off", options.runs, options.warmups);
    std::printf("%-22s %10s %8s  %s\n", "ratio", "value", "target", "");
    for (const Ratio& ratio : ratios) {
        std::printf("%-22s %10.4f %8.2f  %s\n", ratio.key, ratio.value, ratio.target,
                    ratio.value <= ratio.target ? "met" : "MISSED");
    }
    std::printf("\n%-22s %10s\n", "median", "ms");
    for (const auto& [name, ms] : medians) {
        std::printf("%-22s %10.3f\n", name, ms);
    }
    std::printf(
        "\nexcerpt %llu bytes; index %zu bytes in %zu checkpoints; fitted zoom %u ms per "
        "column; %llu of %d drag paints reused the traces; summary %zu bytes in %u ms "
        "buckets\n",
        (unsigned long long)f.excerptBytes, f.indexBytes, f.checkpoints, f.fitTimePerPixel,
        (unsigned long long)f.reusedDrags, options.runs + options.warmups, f.summaryBytes,
        f.summaryBucket);
    std::printf("blit window %dx%d at scale %g on a %dx%d display\n", f.blitSize.GetWidth(),
                f.blitSize.GetHeight(), f.scale, f.display.GetWidth(), f.display.GetHeight());
    if (f.display.GetWidth() < kPanelWidth || f.display.GetHeight() < kPanelHeight) {
        std::printf(
            "The display is smaller than %dx%d: the blit reaches only part of the window "
            "(xvfb-run -s '-screen 0 %dx%dx24')\n",
            kPanelWidth, kPanelHeight, int(kPanelWidth * f.scale),
            int((kPanelHeight + 120) * f.scale));
    }
}

// The editor's own window (zoom slider, label and status bar beside the
// panel, the pointer over the traces so that its readout changes too), its
// panel 1920x1080, on the show opened and replayed as the editor does: 50
// zoom keys 20 ms apart, as a held key repeats, with the event loop running
// between them. Each figure is the time from the moment the last key was
// due to the picture of its zoom reaching the X server; an input handled
// late (a paint per input) makes the keys queue and shows here. Gives the
// times of `runs` such bursts, -1 where no picture followed; out and back
// in turn.
std::vector<double> MeasureHeldZoom(int runs, const wxString& showPath) {
    constexpr int kInputs = 50;
    constexpr auto kInterval = std::chrono::milliseconds(20);
    TavrinEditFrame* editor = new TavrinEditFrame;
    editor->Move(0, 0);
    editor->Show();
    dxShowPanel* panel = editor->GetShowPanel();
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) {
            wxYield();
        }
    };
    for (int i = 0; i < 2; ++i) {
        const wxSize client = panel->GetClientSize();
        editor->SetSize(editor->GetSize() + wxSize(kPanelWidth, kPanelHeight) - client);
        settle();
    }
    editor->LoadFile(showPath);
    for (int i = 0; i < 6000 && (editor->IsAnalysing() || !editor->GetShowAnalysis()); ++i) {
        settle();
        wxMilliSleep(5);
    }
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(wxPoint(kPanelWidth / 2, kPanelHeight / 2));
    panel->ProcessWindowEvent(motion);
    const auto paints = [&] {
        return panel->Renderer().FullPaints() + panel->Renderer().ReusedPaints();
    };
    const auto key = [&](wxChar character) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = character;
        event.m_uniChar = character;
        event.SetEventObject(panel);
        panel->ProcessWindowEvent(event);
    };
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        // From the default zoom out by 50 positions, then back in.
        const wxChar character = run % 2 ? '+' : '-';
        settle();
        const auto start = std::chrono::steady_clock::now();
        auto due = start;
        uint64_t before = 0;
        for (int i = 0; i < kInputs; ++i) {
            due = start + i * kInterval;
            while (std::chrono::steady_clock::now() < due) {
                wxYield();
                wxMilliSleep(1);
            }
            before = paints();
            key(character);
        }
        // Every paint shows the panel's state as it is: the first one after
        // the last key has its zoom.
        for (int i = 0; i < 2000 && paints() == before; ++i) {
            wxYield();
            wxMilliSleep(1);
        }
        XSync(wxGetX11Display(), False);
        times.push_back(paints() == before ? -1
                                           : Milliseconds(std::chrono::steady_clock::now() - due));
    }
    editor->Destroy();
    settle();
    return times;
}

// The panel in a shown window, its client area 1920x1080, on the show at
// the start: each input handled and repainted, until the X server has the
// picture. Not the cost of a paint alone: every step also pays the window
// system's part.
void MeasureRepaints(const Options& options, dxShowFile& show, const wxString& showPath) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "tavrin-bench", wxPoint(0, 0));
    dxShowPanel* panel = new dxShowPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    frame->Show();
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) {
            wxYield();
        }
    };
    const auto fitClient = [&](int width, int height) {
        // The panel's scroll bars take part of the frame's client area.
        frame->SetClientSize(width, height);
        settle();
        const wxSize client = panel->GetClientSize();
        frame->SetClientSize(2 * width - client.GetWidth(), 2 * height - client.GetHeight());
        settle();
    };
    fitClient(kPanelWidth, kPanelHeight);
    // As the editor shows it once its worker has replayed the show.
    dxShowAnalysis analysis;
    AnalyseAsTheEditorDoes(show, analysis);
    panel->SetShowFile(&show);
    panel->SetShowAnalysis(&analysis);
    const auto paints = [&] {
        return panel->Renderer().FullPaints() + panel->Renderer().ReusedPaints();
    };
    // Until the window has painted once more: while the window is not yet
    // on the screen (or the toolkit holds its paints back), a repaint
    // request paints nothing.
    const auto awaitPaint = [&] {
        const uint64_t before = paints();
        panel->Refresh(false);
        for (int i = 0; i < 400 && paints() == before; ++i) {
            settle();
            wxMilliSleep(5);
        }
    };
    awaitPaint();
    // Opening: loading the show into a new object and showing it with its
    // replay still to come, until the X server has the picture, as the
    // editor opens a show (its worker is not started here).
    std::vector<double> openTimes;
    for (int i = 0; i < options.runs; ++i) {
        panel->SetShowFile(nullptr);
        awaitPaint();
        dxShowFile opened;
        const uint64_t before = paints();
        openTimes.push_back(Timed([&] {
            opened.LoadShow(showPath);
            panel->SetShowFile(&opened);
            panel->SetAnalysisPending();
            panel->Update();
            XSync(wxGetX11Display(), False);
        }));
        if (paints() == before) {
            openTimes.back() = -1;
        }
        panel->SetShowFile(nullptr);
        settle();
    }
    panel->SetShowFile(&show);
    panel->SetShowAnalysis(&analysis);
    // With a show the panel shows its scroll bars, which the client area
    // leaves out: fitted again, so that every step paints 1920x1080.
    fitClient(kPanelWidth, kPanelHeight);
    awaitPaint();

    uint64_t missedPaints = 0;
    const auto repaint = [&](const std::function<void()>& input) {
        const uint64_t before = paints();
        const double ms = Timed([&] {
            input();
            panel->Update();
            XSync(wxGetX11Display(), False);
        });
        missedPaints += paints() == before;
        return ms;
    };
    const auto key = [&](int code, int modifiers = 0) {
        return [&, code, modifiers] {
            wxKeyEvent event(wxEVT_KEY_DOWN);
            event.m_keyCode = code;
            event.SetControlDown(modifiers & 1);
            panel->OnKeyDown(event);
        };
    };
    const auto wheel = [&](int rotation, bool horizontal) {
        return [&, rotation, horizontal] {
            wxMouseEvent event(wxEVT_MOUSEWHEEL);
            event.m_wheelRotation = rotation;
            event.m_wheelDelta = 120;
            event.m_linesPerAction = 3;
            event.m_wheelAxis = horizontal ? wxMOUSE_WHEEL_HORIZONTAL : wxMOUSE_WHEEL_VERTICAL;
            event.SetPosition(wxPoint(kPanelWidth / 2, kPanelHeight / 2));
            panel->OnMouseWheel(event);
        };
    };
    // The frame resized, until the toolkit has carried it out and so given
    // the panel its new size (the X server may answer after a few yields).
    const auto resizeBy = [&](const wxSize& change) {
        const wxSize panelBefore = panel->GetSize();
        frame->SetSize(frame->GetSize() + change);
        for (int i = 0; i < 500 && panel->GetSize() == panelBefore; ++i) {
            settle();
            wxMilliSleep(1);
        }
    };
    struct Step {
        const char* name;
        std::function<void()> forth, back;
    };
    const std::vector<Step> steps = {
        {"key_right_left", key(WXK_RIGHT), key(WXK_LEFT)},
        // On and on: every step shows times the ruler has not shown yet.
        {"key_right_onwards", key(WXK_RIGHT), key(WXK_RIGHT)},
        {"key_down_up", key(WXK_DOWN), key(WXK_UP)},
        {"key_page_down_up", key(WXK_PAGEDOWN), key(WXK_PAGEUP)},
        {"wheel_rows", wheel(-120, false), wheel(120, false)},
        {"wheel_time", wheel(120, true), wheel(-120, true)},
        {"zoom_out_in", [&] { panel->ZoomAroundCentre(1); }, [&] { panel->ZoomAroundCentre(-1); }},
        {"zoom_to_fit", [&] { panel->ZoomToFit(); }, [&] { panel->SetTimePerPixel(25); }},
        {"resize", [&] { resizeBy(wxSize(-40, -30)); }, [&] { resizeBy(wxSize(40, 30)); }},
    };
    // Away from the show's start first, so that a step left has room.
    for (int i = 0; i < 50; ++i) {
        key(WXK_RIGHT)();
    }
    panel->Update();
    std::printf(options.json ? "{\"panel\": [%d, %d], \"repaint_ms\": {"
                             : "Panel %dx%d, repaint after each input, ms (median, slowest)\n",
                panel->GetClientSize().GetWidth(), panel->GetClientSize().GetHeight());
    std::sort(openTimes.begin(), openTimes.end());
    missedPaints += uint64_t(std::count(openTimes.begin(), openTimes.end(), -1.0));
    if (options.json) {
        std::printf("\"open_to_picture\": [%.2f, %.2f], ", openTimes[openTimes.size() / 2],
                    openTimes.back());
    } else {
        std::printf("%-22s %10.2f %10.2f\n", "open_to_picture", openTimes[openTimes.size() / 2],
                    openTimes.back());
    }
    bool first = true;
    for (const Step& step : steps) {
        std::vector<double> times;
        for (int i = 0; i < options.runs; ++i) {
            times.push_back(repaint(step.forth));
            times.push_back(repaint(step.back));
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        if (options.json) {
            std::printf("%s\"%s\": [%.2f, %.2f]", first ? "" : ", ", step.name, median,
                        times.back());
        } else {
            std::printf("%-22s %10.2f %10.2f\n", step.name, median, times.back());
        }
        first = false;
    }
    frame->Destroy();
    settle();

    std::vector<double> held = MeasureHeldZoom(options.runs, showPath);
    std::sort(held.begin(), held.end());
    missedPaints += uint64_t(std::count(held.begin(), held.end(), -1.0));
    std::printf(options.json ? ", \"%s\": [%.2f, %.2f]" : "%-22s %10.2f %10.2f\n", "held_zoom",
                held[held.size() / 2], held.back());
    if (options.json) {
        std::printf("}, \"inputs_without_paint\": %llu}\n", (unsigned long long)missedPaints);
    } else if (missedPaints > 0) {
        std::printf("%llu inputs were not repainted: their figures are not paints\n",
                    (unsigned long long)missedPaints);
    }
}

// One full paint of the start view and of the whole-show view, taken apart:
// the median of each part alone, at the toolkit's scale.
void MeasureStages(const Options& options, dxShowFile& show) {
    dxShowAnalysis analysis;
    AnalyseAsTheEditorDoes(show, analysis);
    const uint32_t length = show.ShowLength();
    const uint32_t columns = uint32_t(dxTraceColumns(kPanelWidth));
    dxShowViewState start;
    start.showFile = &show;
    start.checkpoints = &show.Checkpoints();
    start.analysis = &analysis;
    dxShowViewState fit = start;
    fit.timePerPixel = (length + columns - 1) / columns;
    fit.markers.end = length;

    BenchWindow window;
    const int scale = int(window.Scale());
    const wxSize size(kPanelWidth, kPanelHeight);
    const wxFont font = dxShowViewFont();
    const uint32_t rows = uint32_t((kPanelHeight - kRulerHeight) / kRowHeight);
    std::vector<uint32_t> rowChannels(rows);
    for (uint32_t i = 0; i < rows; ++i) {
        rowChannels[i] = i;
    }
    const auto collect = [&](const dxShowViewState& state, dxColumnLevels& levels) {
        dxShowFileChannelWalker walker(&show, kChannelTotal, &show.Checkpoints());
        if (dxSummaryServesView(&analysis, state.timeOffset, state.timePerPixel, int(columns))) {
            dxCollectSummaryColumnLevels(analysis, length, state.timeOffset, state.timePerPixel,
                                         rowChannels, int(columns), levels);
        } else {
            dxCollectColumnLevels(walker, state.timeOffset, state.timePerPixel, rowChannels,
                                  int(columns), levels);
        }
    };
    dxShowViewRenderer renderer;
    renderer.SetCacheEnabled(false);
    std::printf("scale %d\n%-26s %10s %10s\n", scale, "part of a full paint", "start ms", "fit ms");
    for (const auto& [name, part] :
         std::vector<std::pair<const char*, std::function<double(const dxShowViewState&)>>>{
             {"whole paint to the window",
              [&](const dxShowViewState& state) {
                  return Median(options, [&] {
                      return window.Draw([&](wxDC& dc) { renderer.Paint(dc, size, state, font); });
                  });
              }},
             {"raster (all of it)",
              [&](const dxShowViewState& state) {
                  return Median(options, [&] {
                      return Timed([&] { renderer.Render(size, scale, state, font); });
                  });
              }},
             {"blit of the raster",
              [&](const dxShowViewState& state) {
                  renderer.Render(size, scale, state, font);
                  dxRaster raster = renderer.Raster();
                  // Kept across the blits, as the renderer keeps its own.
                  dxRasterBlitter blitter;
                  return Median(options, [&] {
                      return window.Draw([&](wxDC& dc) { blitter.Blit(dc, raster, scale); });
                  });
              }},
             {"collect levels",
              [&](const dxShowViewState& state) {
                  dxColumnLevels levels;
                  return Median(options, [&] { return Timed([&] { collect(state, levels); }); });
              }},
             {"traces into the raster",
              [&](const dxShowViewState& state) {
                  dxColumnLevels levels;
                  collect(state, levels);
                  dxRaster raster;
                  raster.Resize(kPanelWidth * scale, kPanelHeight * scale);
                  // As the renderer draws them, rows split over the threads.
                  dxTraceRasterizer traces;
                  dxTracePlacement placement{kTraceLeft, kRulerHeight, kTraceLeft,
                                             kTraceLeft + int(columns), scale};
                  return Median(options, [&] {
                      return Timed([&] { traces.Rasterize(levels, placement, raster); });
                  });
              }},
         }) {
        std::printf("%-26s %10.3f %10.3f\n", name, part(start), part(fit));
    }
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--no-index") {
            options.index = false;
        } else if (arg == "--no-cache") {
            options.cache = false;
        } else if (arg == "--repaints") {
            options.repaints = true;
        } else if (arg == "--stages") {
            options.stages = true;
        } else if (arg == "--exchange") {
            options.exchange = true;
        } else if (arg == "--live") {
            options.liveMinutes = 10;
            if (i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0]))) {
                options.liveMinutes = uint32_t(std::atoi(argv[++i]));
                if (options.liveMinutes < 1 || options.liveMinutes > 120) {
                    return false;
                }
            }
        } else if (arg == "--scale" && i + 1 < argc) {
            options.scale = std::atoi(argv[++i]);
            if (options.scale < 1 || options.scale > 3) {
                return false;
            }
        } else if (arg == "--runs" && i + 1 < argc) {
            options.runs = std::atoi(argv[++i]);
            if (options.runs < 3 || options.runs > 101) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    if (options.exchange) {
        // Import and export need no display nor the two-hour show.
        wxInitializer base;
        return RunExchangeBench(TAVRIN_SHOW_PROGRAM, TAVRIN_BENCH_FOLDER, options.json,
                                options.runs, options.warmups);
    }
    const wxString folder = wxString::FromUTF8(TAVRIN_BENCH_FOLDER);
    const wxString showPath = wxFileName(folder, "tavrin-bench-2h-4u-40fps.show").GetFullPath();
    if (!EnsureShow(showPath, options.json)) {
        return 1;
    }
    if (options.liveMinutes > 0) {
        // Plays in real time; needs olad but no display.
        return MeasureLive(showPath, options.liveMinutes, options.json);
    }

    // Without an application object of its own wxEntryStart would make a
    // console one, and painting needs the GUI one.
    // The toolkit sees none of the options above.
    if (options.scale > 0) {
        // GTK reads it when it starts.
        setenv("GDK_SCALE", std::to_string(options.scale).c_str(), 1);
    }
    wxApp::SetInstance(new wxApp);
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv)) {
        std::fprintf(stderr, "tavrin-bench: cannot start the toolkit; run it under xvfb-run -a\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);

    int result = 0;
    {
        dxShowFile show;
        Figures figures;
        if (options.repaints || options.stages) {
            if (show.LoadShow(showPath) == 0) {
                options.repaints ? MeasureRepaints(options, show, showPath)
                                 : MeasureStages(options, show);
            } else {
                result = 1;
            }
        } else if (Measure(options, showPath, folder, show, figures)) {
            Print(options, show, uint64_t(wxFileName::GetSize(showPath).GetValue()), figures);
        } else {
            std::fprintf(stderr, "tavrin-bench: loading or saving the show failed\n");
            result = 1;
        }
    }
    wxEntryCleanup();
    return result;
}
