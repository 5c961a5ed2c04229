// The application object and the editor's main window: menus, zoom row,
// status fields, and the open and save commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/aboutdlg.h>
#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/cmdproc.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "ExchangeUi.h"
#include "dxAnalysisWorker.h"
#include "dxRowMap.h"
#include "dxShowFile.h"

class dxLivePlayer;
class dxShowPanel;
class RecordFromOlaDialog;
struct FileFilter;
class wxFileDialog;
class wxProgressDialog;
class wxMenu;
class wxSlider;
class wxStaticText;
class wxStatusBar;

// Window and command ids of the main window: its show panel, status bar and
// zoom slider, the save commands of the File menu and the View menu.
enum {
    ID_SHOW_PANEL = 6001,
    ID_STATUS_BAR = 6002,
    ID_ZOOM_SLIDER = 6004,
    ID_SAVE_BEGIN = 6005,
    ID_SAVE_END = 6006,
    ID_SAVE_SELECTION = 6007,
    ID_ZOOM_TO_FIT = 6008,
    ID_ZOOM_TO_SELECTION = 6009,
    ID_GO_TO_START_MARKER = 6010,
    ID_GO_TO_END_MARKER = 6011,
    ID_EXPORT_SELECTION = 6020,
    ID_SAVE_WITHOUT_SELECTION = 6021
};

// Fields of the status bar. Messages take the first: the help of the
// highlighted menu item, the pointer readout, the progress of a replay and
// passing notes; the others each keep one value.
enum StatusField {
    kStatusMessage = 0,
    kStatusStart = 1,
    kStatusEnd = 2,
    kStatusTotal = 3,
    kStatusChannelsInUse = 4,
    kStatusFieldCount
};

// The Play menu, File > Record from OLA... and the timer that moves the
// playhead (TavrinEditFrame_Live.cpp).
enum {
    ID_PLAY = 6050,
    ID_PLAY_LOOP = 6051,
    ID_PLAY_STOP = 6052,
    ID_RECORD_FROM_OLA = 6053,
    ID_PLAY_TIMER = 6054
};

// Commands of the View menu that find channels (TavrinEditFrame_Channels.cpp).
enum { ID_ONLY_CHANNELS_IN_USE = 6030, ID_GO_TO_CHANNEL = 6031 };

// The window title without a show; an open show's name follows it.
extern const char* const kEditorTitle;
// The program's name in the captions of its message boxes.
extern const char* const kEditorDisplayName;

// The title for a show opened from `showPath`, or the bare title for none;
// a show converted from an OLA show or FSEQ file says "(imported)".
wxString EditorTitle(const wxString& showPath, bool imported = false);

// Status field 0 after files were dropped on the window: empty for one file,
// a note that only the first opened for several.
wxString DroppedFilesStatus(const wxArrayString& files);

// Texts of status fields 1 to 3. The total is the distance between the
// markers in either order: a marker dragged past the other is only put back in
// order when the view next paints.
struct MarkerStatusTexts {
    wxString start;
    wxString end;
    wxString total;
};
MarkerStatusTexts MarkerStatus(uint32_t startMarker, uint32_t endMarker);

// The times that a save command passes to dxShowFile::SaveShow, or for
// WithoutSelection the stretch that it takes out. The markers are taken in
// time order, as the view shows them.
enum class SavePart { Begin, Selection, End, WithoutSelection };
struct SaveTimes {
    uint32_t start;
    uint32_t end;
};
SaveTimes SaveTimesFor(SavePart part, uint32_t startMarker, uint32_t endMarker,
                       uint32_t showLength);
// Writes the part of `show` that the times of SaveTimesFor give; false when
// it failed (logged).
bool WriteSavePart(const dxShowFile& show, const wxString& path, SavePart part,
                   const SaveTimes& times);

// A __DATE__ text ("Mar  1 2009") with the blank padding of one-digit days
// taken out ("Mar 1 2009").
wxString NormaliseBuildDate(const wxString& date);

// Name, version with build date, and copyright line of the About box.
wxAboutDialogInfo EditorAboutInfo();

// What the command line asks for: `tavrin-edit [SHOW]`, or -h/--help.
struct EditorCommandLine {
    enum Outcome { Run, Help, BadUsage };
    Outcome outcome = Run;
    wxString showPath;  // empty when no show is to be opened at start
};
// Exit codes of a run that ends before the window opens.
constexpr int kExitHelp = 0;
constexpr int kExitBadUsage = 2;

// Parses the arguments after the program name; prints the parser's error and
// the usage text on bad usage, the usage text for help.
EditorCommandLine ParseEditorCommandLine(const std::vector<wxString>& arguments);

// What the status bar says when the replay of the whole show failed.
wxString AnalysisFailureText(const dxAnalysisFailure& failure);

class TavrinEditFrame : public wxFrame {
public:
    TavrinEditFrame();
    ~TavrinEditFrame() override;

    // Sets the title from the show on screen. The toolkit's SetTitle(text)
    // stays available beside it.
    void SetTitle();
    using wxFrame::SetTitle;
    // The status bar's texts are painted with the rest of the window, never
    // at once.
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id,
                                   const wxString& name) override;

    // Opens a show as File > Open does. A failure leaves the show on screen
    // as it was; its reason reaches the user through the active log.
    void LoadFile(wxString path);
    // Files dropped on the window: opens the first like File > Open and says
    // in the status bar when others were left. False for no file.
    bool OpenDroppedFiles(const wxArrayString& files);

    dxShowPanel* GetShowPanel() const { return m_showPanel; }
    wxSlider* GetZoomSlider() const { return m_zoomSlider; }
    const dxShowFile& GetShowFile() const { return *m_showFile; }
    const wxString& GetFileName() const { return m_fileName; }

    // After a show opens, one replay of it on a worker thread fills the
    // checkpoint index and gives the level summary, the levels at the show's
    // end and the channels in use; the view paints at once and uses them
    // once they are there. Shows with a record area of at most this many
    // bytes are replayed at once instead (a few milliseconds).
    static constexpr uint32_t kBackgroundAnalysisBytes = 2 * 1024 * 1024;
    void SetBackgroundAnalysisBytes(uint32_t bytes) { m_backgroundAnalysisBytes = bytes; }
    // Files of at least this many bytes open with a progress dialog that
    // can stop the load; the window keeps repainting meanwhile.
    static constexpr uint64_t kProgressDialogBytes = uint64_t(256) << 20;
    // How long an import or export runs before its progress dialog appears
    // (kExchangeProgressDelayMs); tests that press its Cancel make it 0, so
    // that however fast the machine, the dialog is there to press.
    void SetExchangeProgressDelay(int ms) { m_exchangeProgressDelayMs = ms; }
    // The analysis of the show on screen; null while it runs or without one.
    const dxShowAnalysis* GetShowAnalysis() const { return m_analysis.get(); }
    bool IsAnalysing() const { return m_analysisWorker.Busy(); }
    // Memory the analysis may take (0: no limit but the machine's), and a
    // hook that may fail its thread: tests stand in for a machine short of
    // memory or threads with them.
    void SetAnalysisMemoryLimit(size_t bytes) { m_analysisMemoryLimit = bytes; }
    void SetAnalysisFailureHook(dxAnalysisWorker::FailureHook hook) {
        m_analysisWorker.SetFailureHook(std::move(hook));
    }

    void OnFileOpen(wxCommandEvent& event);
    void OnFileSaveBegin(wxCommandEvent& event);
    void OnFileSaveSelection(wxCommandEvent& event);
    void OnFileSaveEnd(wxCommandEvent& event);
    // The show without the selection: what follows it joined to what
    // precedes it.
    void OnFileSaveWithoutSelection(wxCommandEvent& event);
    // Writes the selection as an OLA show or FSEQ file, by the dialog's filter.
    void OnFileExportSelection(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnZoom(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnZoomToFit(wxCommandEvent& event);
    void OnZoomToSelection(wxCommandEvent& event);
    void OnGoToStartMarker(wxCommandEvent& event);
    void OnGoToEndMarker(wxCommandEvent& event);
    // The channels some record of the open show sets, once a replay of the
    // whole show has found them: enables View > Only Channels in Use and
    // says in the status bar how many there are.
    void SetChannelsInUse(const dxChannelSet& channels);
    void OnOnlyChannelsInUse(wxCommandEvent& event);
    void OnGoToChannel(wxCommandEvent& event);
    // The panel changed its zoom by itself: the slider follows.
    void OnPanelZoom(wxCommandEvent& event);
    // The pointer readout of the panel, shown in status field 0.
    void OnPointerReadout(wxCommandEvent& event);
    // The worker is done: its result goes to the show and the view.
    void OnShowAnalysed(wxThreadEvent& event);
    void OnAnalysisProgress(wxTimerEvent& event);

    // Editing the markers (TavrinEditFrame_Editing.cpp): the Edit menu, undo and
    // redo, the keyboard focus, and the zoom label.
    wxCommandProcessor& GetCommandProcessor() { return m_commands; }
    wxStaticText* GetZoomLabel() const { return m_zoomLabel; }
    // Gives the keyboard to the view.
    void FocusView();
    // Moves the markers as one undoable step named `name`.
    void ChangeMarkers(const wxString& name, uint32_t start, uint32_t end);

    // The one save dialog of every command that writes a file: it starts in
    // the open show's folder (else the last one used), suggests
    // "NAME-PART.EXT" with the first filter's extension, and on OK gives the
    // path with the chosen filter's extension added to a bare name (asking
    // first when that completed name exists) and the filter's index. False:
    // cancelled, nothing is to be written.
    bool ChooseSavePath(const wxString& message, const wxString& part,
                        const std::vector<FileFilter>& filters, wxString& path, int& filter);

    // Playing to olad and recording from it (TavrinEditFrame_Live.cpp). Plays the
    // selection (from the start marker to the show's end when the markers
    // coincide), once or again and again; a failure to reach olad is logged
    // and the editor goes on.
    void StartPlaying(bool loop);
    void StopPlaying();
    bool IsPlaying() const { return m_player != nullptr; }
    const dxLivePlayer* GetPlayer() const { return m_player.get(); }
    // How often the playhead moves while playing.
    static constexpr int kPlayheadRefreshMs = 40;
    // Shows a recording still growing (show file bytes) in place of the show.
    void ShowRecordingSoFar(const std::vector<uint8_t>& bytes);
    // The record dialog is done: opens the recording saved at `path` as the
    // current show (none: back to no show).
    void FinishRecording(const wxString& path);
    RecordFromOlaDialog* GetRecordDialog() const { return m_recordDialog; }

protected:
    // The path chosen in a file dialog that ended with OK. Tests answer the
    // dialogs without showing them, and GTK's native dialog has no path to
    // report before it has been shown, so they supply the path here.
    virtual wxString ChosenPath(const wxFileDialog& dialog) const;
    // The filter chosen in a file dialog that ended with OK; tests supply it.
    virtual int ChosenFilter(const wxFileDialog& dialog) const;
    // Shows the toolkit's About box; tests note what it would show instead.
    virtual void ShowAboutBox(const wxAboutDialogInfo& info);
    // Moves the progress dialog of a large load to `done` of `total` record
    // bytes and lets the user act on it; false once its Cancel was pressed.
    // Tests press the dialog's buttons here, between two pieces.
    virtual bool UpdateLoadProgress(wxProgressDialog& dialog, size_t done, size_t total);
    // Asks where an FSEQ export of a show imported from FSEQ goes, offering
    // the import's place; false when cancelled. Tests answer it.
    virtual bool ChooseFseqPlacement(FseqPlacement& placement);
    // Asks which channels or universes a file with more than a show holds
    // becomes; false when cancelled. Tests answer it.
    virtual bool ChooseImportOptions(const wxString& name, const dxImportChoices& choices,
                                     dxImportOptions& options);
    // Steps of that dialog's gauge.
    static constexpr int kLoadProgressRange = 1000;

private:
    wxMenu* CreateEditMenu();
    wxMenu* CreatePlayMenu();
    void SetUpLive();
    void OnPlayTimer(wxTimerEvent& event);
    void OnRecordFromOla(wxCommandEvent& event);
    void SetUpEditing();
    // A show was opened or its load failed: history cleared, view focused.
    void ShowChanged();
    // Slider and label for zoom position `position`.
    void ShowZoom(int position);
    // The zoom label as wide as its widest text; again when the window
    // moves to a screen of another scale.
    void FitZoomLabel();
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnSetMarker(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnSnapToFrames(wxCommandEvent& event);
    void OnPanelMarkers(wxCommandEvent& event);
    void SaveShowPart(SavePart part, const wxString& dialogMessage);
    void SetStatusIfChanged(int field, const wxString& text);
    // Stops a replay still running and drops the analysis of the last show.
    void ForgetAnalysis();
    void StartAnalysis();
    // Takes what the worker's replay of `generation` came to.
    void FinishAnalysis(uint32_t generation);
    void InstallAnalysis(std::unique_ptr<dxShowAnalysis> analysis);
    // The replay gave nothing: the view goes on without it, and the status
    // bar says why.
    void AnalysisFailed(const dxAnalysisFailure& failure);
    void AppendChannelCommands(wxMenu* viewMenu);
    // The View items follow the panel: enabled once the channels in use are
    // known, checked while only they are shown.
    void SyncChannelCommands();

    dxShowPanel* m_showPanel = nullptr;
    wxStatusBar* m_statusBar = nullptr;
    wxSlider* m_zoomSlider = nullptr;
    // Never null: the empty show until a load succeeds.
    std::unique_ptr<dxShowFile> m_showFile = std::make_unique<dxShowFile>();
    wxString m_fileName;  // the path of the show on screen
    bool m_showLoaded = false;
    bool m_imported = false;        // converted from an OLA show or FSEQ file
    FseqPlacement m_fseqPlacement;  // where an imported sequence's channels came from
    wxCommandProcessor m_commands;
    wxStaticText* m_zoomLabel = nullptr;
    wxString m_lastFolder;  // of the last show opened or saved

    dxAnalysisWorker m_analysisWorker{this};
    std::unique_ptr<dxShowAnalysis> m_analysis;
    uint32_t m_analysisGeneration = 0;
    uint32_t m_backgroundAnalysisBytes = kBackgroundAnalysisBytes;
    int m_exchangeProgressDelayMs = kExchangeProgressDelayMs;
    size_t m_analysisMemoryLimit = 0;
    wxString m_analysisNote;  // why the show on screen has no overview
    wxTimer m_analysisTimer{this};
    bool m_analysisProgressShown = false;  // in the message field

    // Reads m_showFile from its own thread: stopped before the show changes.
    std::unique_ptr<dxLivePlayer> m_player;
    wxTimer m_playTimer{this, ID_PLAY_TIMER};
    RecordFromOlaDialog* m_recordDialog = nullptr;  // a window of its own while open

    wxDECLARE_EVENT_TABLE();
};

class TavrinEditApp : public wxApp {
public:
    // `argumentBytes`: the program's arguments as the bytes it was given
    // (argv[1] on). The toolkit converts argv with the locale, which loses
    // file names that are not valid UTF-8. Without them argv is used.
    TavrinEditApp() = default;
    explicit TavrinEditApp(std::vector<std::string> argumentBytes)
        : m_argumentBytes(std::move(argumentBytes)), m_haveArgumentBytes(true) {}

    bool OnInit() override;
    int OnRun() override;

    // An exception that escapes a command is reported and the editor goes
    // on with the show it has, instead of ending and losing it.
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

    // Creates and shows the main window, opening `showPath` in it unless empty.
    static TavrinEditFrame* OpenMainWindow(const wxString& showPath);

private:
    std::vector<std::string> m_argumentBytes;
    bool m_haveArgumentBytes = false;
    bool m_windowOpened = false;
    int m_exitCode = 0;
};

// The message for the exception being handled (call inside a catch block):
// what the user reads when a command fails unexpectedly.
wxString CurrentExceptionMessage();
