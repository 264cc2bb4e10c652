/*
 * Builds the starting state of three windows: the constructors give the controls their positions,
 * texts, list entries and visibility, and draw nothing and connect no events. Control names are
 * set by member initializers before a constructor body runs, so a control may be referred to by
 * name before it is placed. A label made by placeComboLabel must come after its field, whose
 * bounds and parent it reads. Parents are linked by name as text, and a child's coordinates count
 * from its group's corner. The controls() lists are kept by hand, so a new control needs an entry
 * there as well as a place in the layout.
 */
#include "window/forms.h"

namespace tavero::window {

namespace {

constexpr const char* kTahoma = "Tahoma";
// With the 150, 300 and 50 of the panels before it, this brings the status panels to 700 of the
// bar's 789.
constexpr int kTimeLeftPanelWidth = 200;
constexpr int kTahomaSize = 10;

// Without a parent argument the bounds are the window's own; with one they are relative to that
// group. The font is set on every call, so a control that needs another font must get it after
// this call.
void place(Control& control, Bounds bounds, const std::string& parent = {}) {
    control.setBounds(bounds);
    control.setParentName(parent);
    control.setFont(kTahoma, kTahomaSize);
}

// A caption label placed left of the combo box it names, inside the same group.
void placeComboLabel(TLabel& label, const std::string& caption, const Control& combo) {
    const Bounds& b = combo.bounds();
    // Estimates the text width at 7 per byte instead of measuring it, so a caption with multi-byte
    // characters would get too wide a label. "Video Codec : " has 14 characters and gets 98;
    // beside a combo at left 103 the label starts at 103 - 98 - 4 = 1 and ends 4 short of the
    // combo.
    const int width = static_cast<int>(caption.size()) * 7;
    place(label, {b.left - width - 4, b.top + 4, width, 16}, combo.parentName());
    label.setCaption(caption);
    label.setCaptionFor(combo.name());
}

}  // namespace

TForm1::TForm1() : TForm("Form1") {
    // The layout carries this caption; start-up replaces it with the program's title.
    setCaption("Video and Audio Converter");
    // The status bar below repeats both numbers, so a new size must be entered there too. A
    // control in the window itself whose left is 789 or more lies outside the visible area.
    setClientSize(789, 553);
    setBorder(Border::Single);

    place(ButtonAddFile, {8, 8, 107, 52});
    ButtonAddFile.setCaption("Add Files");
    ButtonAddFile.setHint("Add Files to Convert");
    ButtonAddFile.setStyle(TButton::Style::Flat);
    ButtonAddFile.setPicture("list-add");

    place(ButtonRemove, {117, 8, 108, 52});
    ButtonRemove.setCaption("Remove");
    ButtonRemove.setHint("Remove A Single File From List");
    ButtonRemove.setStyle(TButton::Style::Flat);
    ButtonRemove.setPicture("list-remove");

    place(ButtonConvert, {227, 8, 130, 52});
    ButtonConvert.setCaption("Convert Now !");
    ButtonConvert.setHint("Start Conversion");
    ButtonConvert.setStyle(TButton::Style::Flat);
    ButtonConvert.setPicture("media-playback-start");

    // A strip 2 wide that separates the buttons, which end at 227 + 130 = 357, from the output
    // folder row. It shows no text, so it bypasses place and gets no font.
    Panel1.setBounds({364, 8, 2, 52});

    place(Label1, {473, 12, 120, 16});
    Label1.setCaption("Output Directory : ");
    // Works before the edit field is placed, because only its name is read and that is set
    // already.
    Label1.setLabelFor(EditOutputFolder.name());

    place(EditOutputFolder, {473, 30, 240, 24});
    // The user cannot type a path here, so the text has to be set by code. None is set at this
    // point.
    EditOutputFolder.setReadOnly(true);

    place(ButtonBrowseForFolder, {719, 27, 40, 28});
    ButtonBrowseForFolder.setHint("Browse For Folder");
    ButtonBrowseForFolder.setStyle(TButton::Style::PictureOnly);
    ButtonBrowseForFolder.setPicture("folder-open");

    place(ListView1, {8, 66, 772, 189});
    // The widths add up to 747 of the list's 772, which leaves 25 to spare. Widening a column by
    // more than that makes the columns wider than the list.
    ListView1.setColumns({{"Video File Name", 300, TListColumn::Align::Left},
                          {"Video Size", 90, TListColumn::Align::Center},
                          {"Framerate", 90, TListColumn::Align::Center},
                          {"Duration", 85, TListColumn::Align::Center},
                          {"Output", 65, TListColumn::Align::Center},
                          {"Status", 57, TListColumn::Align::Center},
                          {"Frames", 60, TListColumn::Align::Center}});
    // The link to the context menu is plain text and must equal the name given to the
    // PopupListView1 member. The compiler will not notice if one of them is renamed alone.
    ListView1.popupMenuName = "PopupListView1";

    // Placed by hand instead of through placeComboLabel: it ends at 154 + 105 = 259, 2 before the
    // combo. The helper would make this 16-character caption 112 wide.
    place(Label2, {154, 273, 105, 16});
    Label2.setCaption("Output Format : ");
    Label2.setCaptionFor(ComboOutputFormat.name());

    place(ComboOutputFormat, {261, 270, 300, 24});
    // The layout's placeholder entry; filling the list at start-up discards it.
    ComboOutputFormat.setItems({"AVI - Audio Video Interleave (*.avi)"});
    ComboOutputFormat.setItemIndex(0);
    ComboOutputFormat.setDropDownCount(26);

    place(GroupBox1, {14, 310, 763, 85});
    GroupBox1.setCaption(" Video Settings ");

    // Left 103 and top 20 are measured inside GroupBox1, which stands at 14, 310, so in the window
    // the combo is at 117, 330. Moving the group therefore needs no change to these numbers.
    place(ComboVideoCodec, {103, 20, 144, 24}, "GroupBox1");
    ComboVideoCodec.setItems({"MPEG4", "XVid", "H264"});
    ComboVideoCodec.setItemIndex(0);
    placeComboLabel(LabelVideoCodec, "Video Codec : ", ComboVideoCodec);

    place(ComboVideoSize, {365, 20, 141, 24}, "GroupBox1");
    ComboVideoSize.setItems(
        {"Original Video Size", "128 x 96   (SQCIF)", "160 x 120 (QVGA)", "176 x 120",
         "176 x 144 (QCIF)",    "192 x 144",          "208 x 176",        "220 x 176",
         "240 x 180",           "320 x 200",          "320 x 240 (VGA)",  "352 x 240",
         "352 x 288 (CIF)",     "480 x 272",          "480 x 360",        "480 x 480",
         "480 x 576",           "624 x 352",          "640 x 352",        "640 x 480",
         "704 x 576 (CIF)",     "720 x 480",          "720 x 576"});
    // Selects "Original Video Size". The list has 23 entries, one more than the drop-down count
    // set next.
    ComboVideoSize.setItemIndex(0);
    ComboVideoSize.setDropDownCount(22);
    placeComboLabel(LabelVideoSize, "Video Size : ", ComboVideoSize);

    place(ComboVideoBitrate, {103, 50, 144, 24}, "GroupBox1");
    ComboVideoBitrate.setItems({"128 Kbps", "192 Kbps", "200 Kbps", "216 Kbps", "384 Kbps",
                                "512 Kbps", "640 Kbps", "768 Kbps", "1000 Kbps", "1200 Kbps",
                                "1500 Kbps", "2000 Kbps", "2500 Kbps"});
    // Indexes count from zero, so 5 selects "512 Kbps". Inserting a bitrate before that entry
    // shifts the default unless this number changes as well.
    ComboVideoBitrate.setItemIndex(5);
    placeComboLabel(LabelVideoBitrate, "Video Bitrate : ", ComboVideoBitrate);

    place(ComboVideoFramerate, {365, 50, 141, 24}, "GroupBox1");
    // The first entry begins with a space, so code that compares the selected text has to include
    // it.
    ComboVideoFramerate.setItems({" Auto", "10.0 fps", "14.985 fps", "15.0 fps", "23.976 fps",
                                  "25.0 fps", "29.97 fps", "30.0 fps"});
    ComboVideoFramerate.setItemIndex(0);
    placeComboLabel(LabelVideoFramerate, "Framerate : ", ComboVideoFramerate);

    place(GroupBox2, {14, 407, 763, 52});
    GroupBox2.setCaption(" Audio Settings ");

    // Unlike the other combos, this one gets no entries and no selection here; code that reads it
    // must first have it filled.
    place(ComboAudioCodec, {99, 20, 96, 24}, "GroupBox2");
    placeComboLabel(LabelAudioCodec, "Audio Codec : ", ComboAudioCodec);

    place(ComboAudioBitrate, {301, 20, 84, 24}, "GroupBox2");
    ComboAudioBitrate.setItems({"32 Kbps", "48 Kbps", "56 Kbps", "64 Kbps", "80 Kbps", "96 Kbps",
                                "112 Kbps", "128 Kbps", "160 Kbps", "192 Kbps"});
    // Counted from zero, 7 is "128 Kbps"; the sampling rate's 5 below is "44100 Hz" in the same
    // way.
    ComboAudioBitrate.setItemIndex(7);
    placeComboLabel(LabelAudioBitrate, "Audio Bitrate :", ComboAudioBitrate);

    place(ComboSamplingRate, {502, 20, 85, 24}, "GroupBox2");
    ComboSamplingRate.setItems(
        {"11025 Hz", "12000 Hz", "16000 Hz", "22050 Hz", "32000 Hz", "44100 Hz", "48000 Hz"});
    ComboSamplingRate.setItemIndex(5);
    // The 15-character caption is 105 wide and starts at 502 - 105 - 4 = 393, which is 8 after the
    // right edge of the audio bitrate combo at 385. A longer caption would use up that gap.
    placeComboLabel(LabelSamplingRate, "Sampling Rate :", ComboSamplingRate);

    place(ComboAudioChannels, {681, 20, 67, 24}, "GroupBox2");
    ComboAudioChannels.setItems({"Stereo", "Mono"});
    ComboAudioChannels.setItemIndex(0);
    placeComboLabel(LabelAudioChannels, "Channels :", ComboAudioChannels);

    // The General Settings group lies beyond the client area: its controls are never shown.
    place(GroupBox3, {882, 262, 213, 133});
    GroupBox3.setCaption(" General Settings ");
    place(ComboLetterBox, {94, 24, 111, 21}, "GroupBox3");
    ComboLetterBox.setItems({"None", "LetterBox"});
    // Since the user never sees this group, the selections made here, "None" and, below,
    // "Original", stay in force for the conversion unless code changes them.
    ComboLetterBox.setItemIndex(0);
    ComboLetterBox.setHint("Add a letterbox to keep video aspect ratio");
    placeComboLabel(LabelLetterBox, "Video Zoom : ", ComboLetterBox);
    place(ComboAspectRatio, {94, 51, 111, 21}, "GroupBox3");
    ComboAspectRatio.setItems({"Original", "4:3 (Standard", "16:9 (Wide Screen)"});
    ComboAspectRatio.setItemIndex(0);
    placeComboLabel(LabelAspectRatio, "Aspect Ratio : ", ComboAspectRatio);
    place(TrackBar1, {69, 90, 139, 19}, "GroupBox3");
    TrackBar1.setRange(0, 10);
    TrackBar1.setHint("100% is the original video volume");
    TrackBar1.setShowHint(false);
    // The helper takes any Control, so it can label the slider as well as a combo.
    placeComboLabel(LabelTrackBar, "Volume : ", TrackBar1);
    place(LabelVolume, {129, 114, 40, 16}, "GroupBox3");
    // A fixed text, not computed from the slider, so code that moves the slider has to update this
    // label itself.
    LabelVolume.setCaption("100%");
    // The list type is spelled out because the addresses have different pointer types, from which
    // a plain braced list could not deduce a common one. Each child is hidden individually along
    // with the group, so a control added to the group belongs in this list too.
    for (Control* c : std::initializer_list<Control*>{&GroupBox3, &ComboLetterBox, &LabelLetterBox,
                                                      &ComboAspectRatio, &LabelAspectRatio,
                                                      &TrackBar1, &LabelTrackBar, &LabelVolume}) {
        c->setVisible(false);
    }

    place(ProgressBar1, {14, 488, 631, 25});

    place(ButtonStopSmall, {667, 472, 110, 49});
    ButtonStopSmall.setCaption("Stop");
    ButtonStopSmall.setPicture("process-stop");

    // Hidden, and also placed at left 819, beyond the client width of 789, as is ButtonClear
    // below. Making either one visible is not enough to show it; it would have to be moved too.
    place(ButtonStopConvert, {819, 66, 130, 52});
    ButtonStopConvert.setCaption("Stop Convert");
    ButtonStopConvert.setHint("Stop Conversion");
    ButtonStopConvert.setStyle(TButton::Style::Flat);
    ButtonStopConvert.setVisible(false);

    place(ButtonClear, {819, 129, 130, 52});
    ButtonClear.setCaption("Clear All ");
    ButtonClear.setHint("Clear All Files Listed");
    ButtonClear.setStyle(TButton::Style::Flat);
    ButtonClear.setVisible(false);

    // The top is the client height less the bar's own 20, that is 533, so the bar ends exactly at
    // the bottom edge. Panels are addressed by position: kTimeLeftPanel is 3, so a panel inserted
    // before the fourth would shift it.
    StatusBar1.setBounds({0, 553 - 20, 789, 20});
    // The third panel shows the conversion speed, the fourth the running row's time left.
    StatusBar1.setPanels({{150, kReadyText}, {300, ""}, {50, ""}, {kTimeLeftPanelWidth, ""}});

    // The menus hold addresses of items that are members of this form, so the form must stay at
    // one address while its menus are in use. The order in each list is the order of the entries.
    MainMenu1.items() = {&File1, &Options1, &Help1};
    File1.items() = {&AddFiles1, &N5, &Convert1, &OpenOutputFolder1, &N6, &Exit1};
    Options1.items() = {&SetGeneralOptions1};
    Help1.items() = {&OpenHelpFile1, &OpenLogFile1, &N2, &VisitOurWebsite1, &N4, &About1};
    PopupListView1.items() = {&CheckAllItems1,      &UncheckAllItems1, &N1,
                              &DeleteSelectedItem1, &ClearAllItems1,   &N7,
                              &SkipCurrentFile1,    &PauseConversion1, &ResumeConversion1,
                              &TickFailedRowsOnly1};
    // The separator N7 is hidden together with the commands it sets apart, so that no stray line
    // remains at the end of the menu. Code that shows these commands has to handle N7 too.
    for (TMenuItem* item :
         {&N7, &SkipCurrentFile1, &PauseConversion1, &ResumeConversion1, &TickFailedRowsOnly1}) {
        item->setVisible(false);
    }

    OpenDialog1.options.filterIndex = 1;
    BrowseForFolder1.headline = "Choose the required output directory below :";
    BrowseForFolder1.folderName = "Select Output Directory";

    TimerConvertAgain.setInterval(100);
    // The timer is only prepared here and stays off until other code enables it.
    TimerConvertAgain.setEnabled(false);
}

// Builds a new vector on each call, but the pointers lead to the form's own members and stay valid
// as long as the form does. Hidden controls are included; menu items, the timer and the dialogs
// are not.
std::vector<Control*> TForm1::controls() {
    return {&ButtonAddFile,
            &ButtonRemove,
            &ButtonConvert,
            &Panel1,
            &Label1,
            &EditOutputFolder,
            &ButtonBrowseForFolder,
            &ListView1,
            &Label2,
            &ComboOutputFormat,
            &GroupBox1,
            &LabelVideoCodec,
            &ComboVideoCodec,
            &LabelVideoSize,
            &ComboVideoSize,
            &LabelVideoBitrate,
            &ComboVideoBitrate,
            &LabelVideoFramerate,
            &ComboVideoFramerate,
            &GroupBox2,
            &LabelAudioCodec,
            &ComboAudioCodec,
            &LabelAudioBitrate,
            &ComboAudioBitrate,
            &LabelSamplingRate,
            &ComboSamplingRate,
            &LabelAudioChannels,
            &ComboAudioChannels,
            &GroupBox3,
            &LabelLetterBox,
            &ComboLetterBox,
            &LabelAspectRatio,
            &ComboAspectRatio,
            &LabelTrackBar,
            &TrackBar1,
            &LabelVolume,
            &ProgressBar1,
            &ButtonStopSmall,
            &ButtonStopConvert,
            &ButtonClear,
            &StatusBar1};
}

// Goes through controls() and compares names exactly, including case. A control left out of that
// list cannot be found, and neither can a menu item such as "File1"; both give null, so callers
// must check the result.
Control* TForm1::findControl(const std::string& name) {
    for (Control* c : controls()) {
        if (c->name() == name) {
            return c;
        }
    }
    return nullptr;
}

// Several names here, such as "GroupBox1" and "Label1", also occur in the main window. A name
// identifies a control only within its own window.
TForm4::TForm4() : TForm("Form4") {
    setCaption("Additional Options");
    setClientSize(408, 222);
    setBorder(Border::Dialog);
    setStayOnTop(true);

    GroupBox1.setBounds({8, 9, 392, 121});
    GroupBox1.setFont(kTahoma, kTahomaSize);
    GroupBox1.setCaption(" Additional Options ");

    // The four boxes stand 23 apart at tops 32, 55, 78 and 101, measured inside the group. The
    // last ends at 114, within the group's height of 121, so a fifth at the same spacing would
    // need a taller group.
    CheckBoxOverWrite.setBounds({60, 55, 309, 13});
    CheckBoxOverWrite.setParentName("GroupBox1");
    CheckBoxOverWrite.setCaption("Overwrite Existing File With The Same Name");
    CheckBoxModernFormats.setBounds({60, 78, 309, 13});
    CheckBoxModernFormats.setParentName("GroupBox1");
    CheckBoxModernFormats.setCaption("Show modern output formats");
    // In the room above the first box: the others stay where they were.
    CheckBoxKeepDate.setBounds({60, 32, 309, 13});
    CheckBoxKeepDate.setParentName("GroupBox1");
    CheckBoxKeepDate.setCaption("Give converted files the date of their source");
    // Below the last box, in a group made 7 taller to hold it whole.
    CheckBoxCopyFitting.setBounds({60, 101, 309, 13});
    CheckBoxCopyFitting.setParentName("GroupBox1");
    CheckBoxCopyFitting.setCaption("Copy streams that already fit, without re-encoding");

    // Below the group's bottom edge: never visible.
    SpinEdit1.setBounds({12, 150, 40, 26});
    SpinEdit1.setParentName("GroupBox1");
    SpinEdit1.setRange(26, 47);
    SpinEdit1.setValue(27);
    SpinEdit1.setVisible(false);
    Label1.setBounds({72, 153, 220, 16});
    Label1.setParentName("GroupBox1");
    Label1.setCaption(" Drop Down Items in Output Format List");
    Label1.setVisible(false);

    // Its right edge, 282 + 118 = 400, lines up with that of the group, 8 + 392.
    Button1.setBounds({282, 162, 118, 43});
    Button1.setCaption("Done");

    // Below the group, beside Done.
    LabelSimultaneous.setBounds({16, 137, 170, 16});
    LabelSimultaneous.setCaption("Simultaneous conversions");
    LabelSimultaneous.setLabelFor(SpinEditSimultaneous.name());
    SpinEditSimultaneous.setBounds({190, 133, 48, 24});
    // The upper limit comes from the class constant, so raising the constant also widens the
    // field's range. The starting value of 1 means one conversion at a time.
    SpinEditSimultaneous.setRange(1, kMaxSimultaneousConversions);
    SpinEditSimultaneous.setValue(1);
}

// The order is not that of the screen: CheckBoxKeepDate stands above CheckBoxOverWrite but comes
// after it here. The hidden SpinEdit1 and Label1 are listed too.
std::vector<Control*> TForm4::controls() {
    return {&GroupBox1,
            &CheckBoxOverWrite,
            &CheckBoxModernFormats,
            &CheckBoxKeepDate,
            &CheckBoxCopyFitting,
            &SpinEdit1,
            &Label1,
            &Button1,
            &LabelSimultaneous,
            &SpinEditSimultaneous};
}

// The two panels are dividers 2 high that split the box into three parts. They run from 15 to 355,
// leaving a margin of 15 on both sides of the 370 width, and the OK button ends at 355 as well.
TFormAbout::TFormAbout() : TForm("FormAbout") {
    setCaption("About");
    setClientSize(370, 295);
    setBorder(Border::Dialog);
    setStayOnTop(true);
    setFont(kTahoma, kTahomaSize);

    Image1.setBounds({15, 13, 32, 32});
    Label1.setBounds({107, 17, 120, 18});
    Label1.setCaption("Tavero 3.6");
    Label1.setFont(kTahoma, kTahomaSize, true);
    PanelDemar1.setBounds({15, 114, 340, 2});
    Label2.setBounds({86, 130, 240, 18});
    Label2.setCaption("Visit Marvex  for More Softwares ");
    // This only marks the label as a link; no target is stored here, so what a click does depends
    // on the handler connected to it.
    Label2.setIsLink(true);
    Label3.setBounds({86, 158, 240, 18});
    Label3.setCaption("Contact Support Department");
    Label3.setIsLink(true);
    PanelDemar2.setBounds({15, 186, 340, 2});
    LabelLicences.setBounds({86, 205, 240, 18});
    LabelLicences.setCaption("Help and licences");
    LabelLicences.setIsLink(true);
    SpeedButton1.setBounds({275, 243, 80, 38});
    SpeedButton1.setCaption("OK");
    // The button sets its own font, so a change to the form's font above does not carry over to
    // it.
    SpeedButton1.setFont("MS Sans Serif", 8, true);
}

// Includes the dividers and the image, not just the controls that can be clicked.
std::vector<Control*> TFormAbout::controls() {
    return {&Image1, &Label1,      &PanelDemar1,   &Label2,
            &Label3, &PanelDemar2, &LabelLicences, &SpeedButton1};
}

}  // namespace tavero::window
