// The three windows of the program as models: the main window TForm1 with every control, its menus,
// its non-visual components and its run state; the Additional Options dialog TForm4; the About box
// TFormAbout. Constructors lay the controls out with their initial texts, items and states; the
// handlers are connected by the application (app/).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/platform.h"
#include "window/controls.h"

namespace tavero::window {

// The status bar's first panel while no run has ended yet, and again when one starts.
inline constexpr const char* kReadyText = "Ready";
// The status bar's fourth panel: the running row's time left while a row converts; between runs,
// what the last add run could not take (a folder it could not read), until the next add run.
inline constexpr std::size_t kTimeLeftPanel = 3;

// The file-open dialog's settings; opening it goes through the platform's dialogs.
struct TOpenDialog {
    platform::OpenFilesRequest options;
};

// The folder picker's settings. folderName preselects; it starts as a text that names no folder.
struct TBrowseDialog {
    std::string headline;
    std::string folderName;
};

// Runs a start procedure for the add run. Its start does nothing while the previous run has not
// ended; otherwise it calls OnStart on the calling thread.
class TBMDThread {
  public:
    bool running() const { return running_; }
    void Start() {
        if (running_ || !OnStart) {
            return;
        }
        running_ = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{running_};
        OnStart();
    }
    Event OnStart;

  private:
    bool running_ = false;
};

class TForm4;
class TFormAbout;

// What the conversion layer keeps of a run; see TForm1::run.
class RunComponent {
  public:
    virtual ~RunComponent() = default;

  protected:
    RunComponent() = default;
};

class TForm1 : public TForm {
  public:
    TForm1();

    // Buttons and the output folder row.
    TButton ButtonAddFile{"ButtonAddFile"};
    TButton ButtonRemove{"ButtonRemove"};
    TButton ButtonConvert{"ButtonConvert"};
    TPanel Panel1{"Panel1"};
    TLabel Label1{"Label1"};
    TEdit EditOutputFolder{"EditOutputFolder"};
    TButton ButtonBrowseForFolder{"ButtonBrowseForFolder"};
    TListView ListView1{"ListView1"};
    TLabel Label2{"Label2"};
    TComboBox ComboOutputFormat{"ComboOutputFormat"};

    // Video settings.
    TGroupBox GroupBox1{"GroupBox1"};
    TLabel LabelVideoCodec{"LabelVideoCodec"};
    TComboBox ComboVideoCodec{"ComboVideoCodec"};
    TLabel LabelVideoSize{"LabelVideoSize"};
    TComboBox ComboVideoSize{"ComboVideoSize"};
    TLabel LabelVideoBitrate{"LabelVideoBitrate"};
    TComboBox ComboVideoBitrate{"ComboVideoBitrate"};
    TLabel LabelVideoFramerate{"LabelVideoFramerate"};
    TComboBox ComboVideoFramerate{"ComboVideoFramerate"};

    // Audio settings.
    TGroupBox GroupBox2{"GroupBox2"};
    TLabel LabelAudioCodec{"LabelAudioCodec"};
    TComboBox ComboAudioCodec{"ComboAudioCodec"};
    TLabel LabelAudioBitrate{"LabelAudioBitrate"};
    TComboBox ComboAudioBitrate{"ComboAudioBitrate"};
    TLabel LabelSamplingRate{"LabelSamplingRate"};
    TComboBox ComboSamplingRate{"ComboSamplingRate"};
    TLabel LabelAudioChannels{"LabelAudioChannels"};
    TComboBox ComboAudioChannels{"ComboAudioChannels"};

    // General settings: never visible, still read by the conversion.
    TGroupBox GroupBox3{"GroupBox3"};
    TLabel LabelLetterBox{"LabelLetterBox"};
    TComboBox ComboLetterBox{"ComboLetterBox"};
    TLabel LabelAspectRatio{"LabelAspectRatio"};
    TComboBox ComboAspectRatio{"ComboAspectRatio"};
    TLabel LabelTrackBar{"LabelTrackBar"};
    TTrackBar TrackBar1{"TrackBar1"};
    TLabel LabelVolume{"LabelVolume"};

    // Progress, stop and status.
    TProgressBar ProgressBar1{"ProgressBar1"};
    TButton ButtonStopSmall{"ButtonStopSmall"};
    TButton ButtonStopConvert{"ButtonStopConvert"};
    TButton ButtonClear{"ButtonClear"};
    TStatusBar StatusBar1{"StatusBar1"};

    // Main menu.
    TMenu MainMenu1{"MainMenu1"};
    TMenuItem File1{"File1", "File"};
    TMenuItem AddFiles1{"AddFiles1", "Add Files"};
    TMenuItem N5{"N5", "-", true};
    TMenuItem Convert1{"Convert1", "Convert"};
    TMenuItem OpenOutputFolder1{"OpenOutputFolder1", "Open Output Folder"};
    TMenuItem N6{"N6", "-", true};
    TMenuItem Exit1{"Exit1", "Exit"};
    TMenuItem Options1{"Options1", "Options"};
    TMenuItem SetGeneralOptions1{"SetGeneralOptions1", "Set Additional Options"};
    TMenuItem Help1{"Help1", "Help"};
    TMenuItem OpenHelpFile1{"OpenHelpFile1", "Open Help File"};
    TMenuItem OpenLogFile1{"OpenLogFile1", "Open Log File"};
    TMenuItem N2{"N2", "-", true};
    TMenuItem VisitOurWebsite1{"VisitOurWebsite1", "Visit Marvex Website"};
    TMenuItem N4{"N4", "-", true};
    TMenuItem About1{"About1", "About"};

    // The list's context menu.
    TMenu PopupListView1{"PopupListView1"};
    TMenuItem CheckAllItems1{"CheckAllItems1", "Check All Items"};
    TMenuItem UncheckAllItems1{"UncheckAllItems1", "Uncheck All Items"};
    TMenuItem N1{"N1", "-", true};
    TMenuItem DeleteSelectedItem1{"DeleteSelectedItem1", "Remove Selected Item"};
    TMenuItem ClearAllItems1{"ClearAllItems1", "Clear All Items"};
    // Commands shown only while they apply: the first three while a run goes on, the last while
    // no run goes on and a row reads "Fail", "Abort" or "Error".
    TMenuItem N7{"N7", "-", true};
    TMenuItem SkipCurrentFile1{"SkipCurrentFile1", "Skip Current File"};
    TMenuItem PauseConversion1{"PauseConversion1", "Pause"};
    TMenuItem ResumeConversion1{"ResumeConversion1", "Resume"};
    TMenuItem TickFailedRowsOnly1{"TickFailedRowsOnly1", "Tick Failed Rows Only"};

    // Non-visual components. FFVCL and FFDecoder are owned by the application.
    TOpenDialog OpenDialog1;
    TBrowseDialog BrowseForFolder1;
    TBMDThread BMDThread1;
    TTimer TimerConvertAgain{"TimerConvertAgain"};
    engine::TFFEncoder* FFVCL = nullptr;
    engine::TFFDecoder* FFDecoder = nullptr;
    platform::Platform* platform = nullptr;
    // The other windows, which exist for the whole run.
    TForm4* Form4 = nullptr;
    TFormAbout* FormAbout = nullptr;

    // Main-menu font.
    std::string menuFontName = "MS Sans Serif";
    int menuFontSize = 8;

    // Run state.
    std::string CurrentOutputFormat;
    bool AddFileInProgress = false;
    int ListviewItem = 0;
    bool ThisIsTheLastItem = false;
    bool NoMoreFilesToConvert = false;
    bool ConversionRunning = false;
    bool StoppedByUser = false;
    int PreviousOutputFormatIndex = 0;
    // Further encoders for rows converted side by side, one per slot after FFVCL's; none when
    // null or when it gives none.
    std::function<std::unique_ptr<engine::TFFEncoder>()> createEncoder;
    // Where each run's log goes; none when null.
    platform::RunLogSink* runLog = nullptr;

    // The output options record assembled for each converted row, the volume chosen with the
    // slider and the probed frame size of the row being prepared.
    engine::TOutputOptions OutputOptions;
    int AudioVolumeSetting = 0;
    std::string ProbedFrameSize;

    // The conversion run's own state: its slots, figures and pause. The conversion layer makes
    // and keeps it (convert/run.h); the window model only holds it, for as long as the window.
    // Last, so that its encoders go first.
    std::unique_ptr<RunComponent> run;

    // Every control, for generic views and for locking; in layout order.
    std::vector<Control*> controls();
    Control* findControl(const std::string& name);
};

// The Additional Options dialog.
class TForm4 : public TForm {
  public:
    TForm4();
    TGroupBox GroupBox1{"GroupBox1"};
    TCheckBox CheckBoxOverWrite{"CheckBoxOverWrite"};
    TSpinEdit SpinEdit1{"SpinEdit1"};
    TLabel Label1{"Label1"};
    TButton Button1{"Button1"};
    // How many ticked rows convert at once, 1 to kMaxSimultaneousConversions.
    TLabel LabelSimultaneous{"LabelSimultaneous"};
    TSpinEdit SpinEditSimultaneous{"SpinEditSimultaneous"};
    static constexpr int kMaxSimultaneousConversions = 8;
    // Whether the store held the number, so that setting it back to 1 is stored too.
    bool simultaneousStored = false;
    // Whether the output-format drop-down offers the modern profiles after its last entry.
    TCheckBox CheckBoxModernFormats{"CheckBoxModernFormats"};
    // Whether the store held the choice, so that turning it back off is stored too.
    bool modernFormatsStored = false;
    // Whether converted files get the modification time of their source.
    TCheckBox CheckBoxKeepDate{"CheckBoxKeepDate"};
    // Whether the store held the choice, so that turning it back off is stored too.
    bool keepDateStored = false;
    // Whether source streams that already fit the chosen settings are copied, not re-encoded.
    TCheckBox CheckBoxCopyFitting{"CheckBoxCopyFitting"};
    // Whether the store held the choice, so that turning it back off is stored too.
    bool copyFittingStored = false;
    std::vector<Control*> controls();
};

// The About box.
class TFormAbout : public TForm {
  public:
    TFormAbout();
    TImage Image1{"Image1"};
    TLabel Label1{"Label1"};
    TPanel PanelDemar1{"PanelDemar1"};
    TLabel Label2{"Label2"};
    TLabel Label3{"Label3"};
    TPanel PanelDemar2{"PanelDemar2"};
    // Opens the help file, which names the libraries and their licences.
    TLabel LabelLicences{"LabelLicences"};
    TButton SpeedButton1{"SpeedButton1"};
    std::vector<Control*> controls();
};

}  // namespace tavero::window
