// render: paints the editor's panel picture into a bitmap with the panel's
// own drawing routine and saves it as PNG. The only subcommand that needs
// the GUI toolkit, and so a display.
#include <cstdlib>
#include <new>
#include <string>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include "dxAtomicFile.h"
#include "dxFilePath.h"
#include "dxRenderCommand.h"
#include "dxShowFile.h"
#include "dxShowTimeParse.h"
#include "dxShowViewRenderer.h"
#include "dxToolCommon.h"

namespace {

// As many pixels as --size allows at scale 1.
constexpr uint64_t kLargestPicture = 100000000;

const std::string kRenderHelp =
    "Usage: tavrin-show render FILE OUT.png [--size WxH] [--ms-per-px N]\n"
    "                          [--offset TIME] [--channel N] [--start TIME]\n"
    "                          [--end TIME] [--scale S]\n"
    "\n"
    "Paints the picture the editor shows for the show in a panel of that size,\n"
    "with its own drawing code, and saves it as PNG (replacing OUT.png). Needs a\n"
    "display: without one, run it under xvfb-run.\n"
    "\n"
    "  --size WxH        client area in pixels, default 1200x800\n"
    "  --ms-per-px N     zoom, 1 to 4294967295 ms per pixel column, default " +
    std::to_string(kDefaultTimePerPixel) +
    "\n"
    "  --offset TIME     show time at the left edge of the traces, default 0\n"
    "  --channel N       top channel: 0 to 2047 or a name 1.1 to 4.512, default 0\n"
    "  --start TIME      start marker, default 0\n"
    "  --end TIME        end marker, default the show length\n"
    "  --scale S         content scale 1 to 3, as on a screen of that scale: the\n"
    "                    PNG has S x S pixels per panel pixel, default 1\n";

const char kNoDisplay[] =
    "render needs a display: run it under xvfb-run (xvfb-run -a tavrin-show render ...)";

// A wx assertion would otherwise open a dialog that nobody can close.
void PrintAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                 const wxString& msg) {
    dxToolMessage("internal check failed in " + std::string(func.utf8_str()) + " (" +
                  std::string(file.utf8_str()) + ":" + std::to_string(line) +
                  "): " + std::string(cond.utf8_str()) + " " + std::string(msg.utf8_str()));
}

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Starts and stops the GUI toolkit around the render.
class GuiToolkit {
public:
    GuiToolkit() {
        // The toolkit sees only the program name, never the tool's options.
        // No window is shown: the wait for the accessibility bus (seconds
        // under a bare X server) buys nothing.
        setenv("NO_AT_BRIDGE", "1", 0);
        wxApp::SetInstance(new wxApp);
        m_started = wxEntryStart(m_argc, m_argv);
    }
    ~GuiToolkit() {
        if (m_started) {
            wxEntryCleanup();
        }
    }
    GuiToolkit(const GuiToolkit&) = delete;
    GuiToolkit& operator=(const GuiToolkit&) = delete;

    bool Started() const { return m_started; }

private:
    char m_program[12] = "tavrin-show";
    char* m_argv[2] = {m_program, nullptr};
    int m_argc = 1;
    bool m_started = false;
};

}  // namespace

int dxRenderCommand(const std::vector<std::string>& args) {
    dxParsedArgs parsed;
    const int early = dxParseSubcommand("render", args,
                                        {{"size", true},
                                         {"ms-per-px", true},
                                         {"offset", true},
                                         {"channel", true},
                                         {"start", true},
                                         {"end", true},
                                         {"scale", true}},
                                        {"FILE", "OUT.png"}, kRenderHelp.c_str(), parsed);
    if (early >= 0) {
        return early;
    }
    dxShowViewState state;
    uint32_t width = 1200, height = 800;
    std::string error;
    if (parsed.Has("size") && !dxParseSize(parsed.Value("size"), width, height, error)) {
        return dxUsageError("render", "--size: " + error);
    }
    uint64_t msPerPixel = kDefaultTimePerPixel;
    if (parsed.Has("ms-per-px") &&
        !dxParseCount(parsed.Value("ms-per-px"), 1, UINT32_MAX, msPerPixel, error)) {
        return dxUsageError("render", "--ms-per-px: " + error);
    }
    state.timePerPixel = uint32_t(msPerPixel);
    uint64_t scale = 1;
    if (parsed.Has("scale") &&
        !dxParseCount(parsed.Value("scale"), 1, kLargestScale, scale, error)) {
        return dxUsageError("render", "--scale: " + error);
    }
    if (uint64_t(width) * height * scale * scale > kLargestPicture) {
        return dxUsageError("render",
                            "--scale: the picture would have more than 100 million "
                            "pixels at scale " +
                                std::to_string(scale));
    }
    if (parsed.Has("channel") &&
        !dxParseChannel(parsed.Value("channel"), state.channelOffset, error)) {
        return dxUsageError("render", "--channel: " + error);
    }
    for (const auto& [option, value] : {std::make_pair("offset", &state.timeOffset),
                                        std::make_pair("start", &state.markers.start),
                                        std::make_pair("end", &state.markers.end)}) {
        if (parsed.Has(option)) {
            const int bad =
                dxTimeArgument("render", std::string("--") + option, parsed.Value(option), *value);
            if (bad >= 0) {
                return bad;
            }
        }
    }

    if (!HasDisplay()) {
        return dxFailure(kNoDisplay);
    }
    GuiToolkit toolkit;
    if (!toolkit.Started()) {
        return dxFailure(kNoDisplay);
    }
    wxSetAssertHandler(PrintAssert);
    dxInstallToolLog();

    dxShowFile show;
    if (show.LoadShow(dxPathFromBytes(parsed.positional[0])) != 0) {
        return kExitFailure;
    }
    state.showFile = &show;
    state.checkpoints = &show.Checkpoints();
    if (!parsed.Has("end")) {
        state.markers.end = show.ShowLength();
    }
    // As the editor shows them: the earlier time is the start marker.
    state.markers.Order();

    const std::string& out = parsed.positional[1];
    // The panel's own routine, at the scale asked for.
    wxImage image;
    try {
        dxShowViewRenderer renderer;
        image = dxRasterImage(
            renderer.Render(wxSize(int(width), int(height)), int(scale), state, dxShowViewFont()));
    } catch (const std::bad_alloc&) {
        return dxFailure("not enough memory for a picture of " + std::to_string(width * scale) +
                         "x" + std::to_string(height * scale) + " pixels");
    }
    wxImage::AddHandler(new wxPNGHandler);
    // The picture is made in memory first: a full disk then fails the write
    // itself, which the file reports, and the old picture stays.
    wxMemoryOutputStream png;
    if (!image.IsOk() || !image.SaveFile(png, wxBITMAP_TYPE_PNG) || !png.IsOk()) {
        return dxFailure("cannot make the picture for '" + out + "'");
    }
    const wxStreamBuffer* buffer = png.GetOutputStreamBuffer();
    dxAtomicFile file(dxPathFromBytes(out), dxReplaceMode::Replace);
    if (!file.Open() || !file.Write(buffer->GetBufferStart(), size_t(png.GetLength())) ||
        !file.Commit()) {
        return kExitFailure;  // the file has given the reason
    }
    return kExitOk;
}
