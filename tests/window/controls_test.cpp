// The window model's controls: program changes raise no events, users' actions do, and timers
// tick through the event loop they are attached to.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "test_platform.h"
#include "window/forms.h"

namespace tavero::window {
namespace {

// Two counters tell the two channels apart: OnChange must stay at 0 for the program's own calls,
// while the subscribers must still hear of them.
TEST(ComboBox, ProgramSelectionIsSilentAndUserChoiceRaisesChange) {
    TComboBox combo("Combo");
    int changes = 0;
    int notifications = 0;
    combo.OnChange = [&] { ++changes; };
    combo.subscribe([&] { ++notifications; });

    combo.setItems({"a", "b"});
    combo.setItemIndex(1);
    EXPECT_EQ(combo.text(), "b");
    EXPECT_EQ(changes, 0);
    // The number of notifications is left open; it matters only that there was at least one.
    EXPECT_GT(notifications, 0);

    combo.userSelect(0);
    EXPECT_EQ(combo.text(), "a");
    EXPECT_EQ(changes, 1);

    // Index 1 is a valid choice different from the current one, so only the disabled state can
    // explain why neither the text nor the count moves.
    combo.setEnabled(false);
    combo.userSelect(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo.text(), "a");
}

TEST(ComboBox, IndexOutsideTheListLeavesNoSelection) {
    TComboBox combo("Combo");
    combo.setItems({"a", "b"});
    for (int index : {2, 40, -1, -5}) {
        // Each round starts from a valid selection, so that -1 afterwards shows the bad index
        // cleared it. For two items 2 is the first index past the end, and -5 has to read back as
        // -1 too.
        combo.setItemIndex(0);
        combo.setItemIndex(index);
        EXPECT_EQ(combo.itemIndex(), -1) << index;
        EXPECT_EQ(combo.text(), "") << index;
    }
    // A new list drops the old selection: index 1 has no counterpart among the single item that
    // follows.
    combo.setItemIndex(1);
    combo.setItems({"c"});
    EXPECT_EQ(combo.itemIndex(), -1);
}

TEST(SpinEdit, TypedTextClampsOrFallsBackToTheMinimum) {
    TSpinEdit spin("Spin");
    spin.setRange(26, 47);
    // With the range 26 to 47, "100" is cut to 47 while "10" and "-5" rise to 26. Text that is no
    // number, or is empty, gives 26 as well rather than the value held before.
    const std::pair<const char*, int> cases[] = {{"30", 30}, {"+31", 31}, {"100", 47}, {"10", 26},
                                                 {"-5", 26}, {"abc", 26}, {"", 26},    {"3.5", 26}};
    for (const auto& [text, expected] : cases) {
        // 40 is not among the expected results, so an entry that left the old value in place would
        // be noticed.
        spin.setValue(40);
        spin.userSetText(text);
        EXPECT_EQ(spin.value(), expected) << text;
    }
}

// The spin box and the slider hold a number: the program sets it silently (clamped), a user's
// change raises the change event once, and a user's entry of the same number raises none.
TEST(NumberControls, ProgramValuesAreSilentAndUserChangesRaiseChangeOnce) {
    // Gives both controls one shape, so that the same steps run on each. The functions refer to
    // the controls by reference and the pointers lead to the controls' own members, so both
    // controls must outlive the table.
    struct NumberControl {
        const char* name;
        std::function<void(int)> set;
        std::function<void(int)> user;
        std::function<int()> value;
        Event* onChange;
        Control* control;
    };
    TSpinEdit spin("Spin");
    spin.setRange(26, 47);
    TTrackBar bar("Bar");
    bar.setRange(0, 10);
    const NumberControl controls[] = {
        {"spin", [&](int v) { spin.setValue(v); },
         [&](int v) { spin.userSetText(std::to_string(v)); }, [&] { return spin.value(); },
         &spin.OnChange, &spin},
        {"track bar", [&](int v) { bar.setPosition(v); }, [&](int v) { bar.userSetPosition(v); },
         [&] { return bar.position(); }, &bar.OnChange, &bar},
    };
    for (const NumberControl& c : controls) {
        SCOPED_TRACE(c.name);
        int changes = 0;
        int notifications = 0;
        *c.onChange = [&] { ++changes; };
        c.control->subscribe([&] { ++notifications; });

        c.set(30);
        // The spin box ends at 47 and the track bar at 10. The 30 before it lies within the first
        // range but is already beyond the second.
        c.set(100);  // beyond both ranges: the top
        EXPECT_EQ(changes, 0);
        EXPECT_GT(notifications, 0);
        const int top = c.value();

        // This gives 46 or 9, inside the range and different from the current value, so it must
        // count as one change. The repeat below enters the same number and must add none.
        c.user(top - 1);
        EXPECT_EQ(c.value(), top - 1);
        EXPECT_EQ(changes, 1);
        c.user(top - 1);
        EXPECT_EQ(changes, 1);

        c.control->setEnabled(false);
        // 45 or 8 would be a valid new value, so the refusal can come only from the control being
        // disabled.
        c.user(top - 2);
        EXPECT_EQ(c.value(), top - 1);
        EXPECT_EQ(changes, 1);
    }
}

TEST(ListView, RemovingRowsKeepsTheSelectionOnTheSameRow) {
    TListView list("List");
    for (const char* name : {"a", "b", "c"}) {
        list.add({name, true, {}});
    }
    list.setSelectedIndex(2);
    // The selected "c" slides from index 2 to 1 when the row above it goes, and the selection has
    // to follow it.
    list.remove(0);
    EXPECT_EQ(list.selectedIndex(), 1);
    EXPECT_EQ(list.item(1).caption, "c");
    // Removing the selected row itself leaves no selection; it does not pass to the remaining "b".
    list.remove(1);
    EXPECT_EQ(list.selectedIndex(), -1);
    list.remove(7);  // no such row
    EXPECT_EQ(list.count(), 1);
}

TEST(ListView, ARowStatusWritesItsCellAndTellsAFailure) {
    // The same "45%" is offered with each status, but only Running puts it in the cell. None
    // empties the cell and the others write their own word. Fail, Abort and Error count as
    // failures.
    struct Case {
        RowStatus status;
        std::string cell;
        bool failed;
    };
    const std::vector<Case> cases = {
        {RowStatus::None, "", false},      {RowStatus::Running, "45%", false},
        {RowStatus::Done, "Done", false},  {RowStatus::Fail, "Fail", true},
        {RowStatus::Abort, "Abort", true}, {RowStatus::Error, "Error", true},
    };
    TListView list("List");
    list.add({"a.avi", true, {}});
    list.add({"b.avi", true, {}});
    // One row takes all the statuses in turn, so each has to replace the text and the flags left
    // by the one before.
    for (const Case& c : cases) {
        // The progress text shows only while the row converts.
        list.setStatus(0, c.status, "45%");
        EXPECT_EQ(list.item(0).subItems[kStatus], c.cell) << c.status.value();
        EXPECT_EQ(list.item(0).status.failed(), c.failed) << c.status.value();
        EXPECT_EQ(list.item(0).status.running(), c.status == RowStatus::Running);
    }
    // The status goes with its row when the rows are sorted.
    list.setStatus(0, RowStatus::Done);
    list.setStatus(1, RowStatus::Running, "00:00:05");
    // Column 0 is the caption, so a sub-item's column is its index plus one. "00:00:05" sorts
    // ahead of "Done", which brings b.avi to the top, and its running status must come along.
    list.userSortByColumn(1 + kStatus);
    EXPECT_EQ(list.item(0).caption, "b.avi");
    EXPECT_TRUE(list.item(0).status.running());
    EXPECT_EQ(list.item(1).status, RowStatus::Done);
}

TEST(Timer, TicksOnlyWhileEnabledAndAttached) {
    testing::TestEventLoop loop;
    TTimer timer("Timer");
    timer.setInterval(100);
    timer.setEnabled(false);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    // Attaching a disabled timer must not start it, so the 1000 ms that follow bring no tick.
    timer.attach(&loop);
    loop.advance(1000);
    EXPECT_EQ(ticks, 0);

    timer.setEnabled(true);
    // Ticks fall 100, 200 and 300 ms after the timer is enabled; the remaining 50 ms are too short
    // for a fourth.
    loop.advance(350);
    EXPECT_EQ(ticks, 3);

    // A tick that disables its own timer stops the ticking at once.
    timer.OnTimer = [&] {
        ++ticks;
        timer.setEnabled(false);
    };
    // There would be room for ten ticks here, but the first one disables the timer and the count
    // goes from 3 to 4. The loop's timer count shows that the timer was taken out of the loop, not
    // just silenced.
    loop.advance(1000);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(loop.activeTimerCount(), 0);
}

// Texts are compared character by character, so the trailing space in "Clear All " and the leading
// one in " Auto" are part of what is expected.
TEST(MainWindow, LaysOutTheControlsWithTheirInitialState) {
    TForm1 form;
    EXPECT_EQ(form.clientWidth(), 789);
    EXPECT_EQ(form.clientHeight(), 553);
    EXPECT_EQ(form.caption(), "Video and Audio Converter");
    EXPECT_EQ(form.ButtonConvert.caption(), "Convert Now !");
    EXPECT_EQ(form.ButtonClear.caption(), "Clear All ");
    EXPECT_EQ(form.ComboVideoSize.count(), 23);
    EXPECT_EQ(form.ComboVideoSize.items()[1], "128 x 96   (SQCIF)");
    EXPECT_EQ(form.ComboVideoFramerate.text(), " Auto");
    EXPECT_EQ(form.ComboVideoBitrate.text(), "512 Kbps");
    EXPECT_EQ(form.ComboAudioBitrate.text(), "128 Kbps");
    EXPECT_EQ(form.ComboSamplingRate.text(), "44100 Hz");
    EXPECT_EQ(form.ComboAudioCodec.count(), 0);
    EXPECT_EQ(form.StatusBar1.panelText(0), "Ready");
    EXPECT_EQ(form.ListView1.columns().size(), 7u);
    EXPECT_FALSE(form.TimerConvertAgain.enabled());
    EXPECT_EQ(form.TimerConvertAgain.interval(), 100);
    // Controls that hold values but are never shown.
    for (const char* name : {"GroupBox3", "ComboLetterBox", "ComboAspectRatio", "TrackBar1",
                             "LabelVolume", "ButtonStopConvert", "ButtonClear"}) {
        // ASSERT ends the test on a missing control, because the next line would dereference the
        // null pointer.
        ASSERT_NE(form.findControl(name), nullptr) << name;
        EXPECT_FALSE(form.findControl(name)->visible()) << name;
    }
    for (Control* control : form.controls()) {
        EXPECT_TRUE(control->enabled()) << control->name();
    }
    std::vector<std::string> menus;
    for (const TMenuItem* item : form.MainMenu1.items()) {
        menus.push_back(item->caption());
    }
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(menus, (std::vector<std::string>{"File", "Options", "Help"}));
    std::vector<std::string> help;
    for (const TMenuItem* item : form.Help1.items()) {
        help.push_back(item->caption());
    }
    // Separators are items with the caption "-", so their places are compared along with the
    // commands.
    EXPECT_EQ(help, (std::vector<std::string>{"Open Help File", "Open Log File", "-",
                                              "Visit Marvex Website", "-", "About"}));
    // The context menu as a user sees it outside a run: the list's own five items; the run
    // commands after them are hidden.
    std::vector<std::string> popup;
    for (const TMenuItem* item : form.PopupListView1.items()) {
        if (item->visible()) {
            popup.push_back(item->caption());
        }
    }
    EXPECT_EQ(popup, (std::vector<std::string>{"Check All Items", "Uncheck All Items", "-",
                                               "Remove Selected Item", "Clear All Items"}));
    EXPECT_TRUE(form.PopupListView1.userPopup());
}

// A list of rows named by their captions, for the reordering tests.
std::vector<std::string> captions(const TListView& list) {
    std::vector<std::string> names;
    for (const TListItem& item : list.items()) {
        names.push_back(item.caption);
    }
    return names;
}

// Clears the list first, so the rows are exactly `names`, in that order, whatever the list held.
void fill(TListView& list, const std::vector<std::string>& names) {
    list.clear();
    for (const std::string& name : names) {
        TListItem item;
        item.caption = name;
        list.add(item);
    }
}

TEST(ListViewOrder, MoveRowsPutsThemTogetherWhereTheTargetStoodAndKeepsTheSelection) {
    struct Case {
        std::vector<int> rows;
        // An index into the list as it stood before the move. Moving row 0 before 3 puts "a" ahead
        // of "d", which has slid up by then, so "a" ends at index 2.
        int before;
        std::vector<std::string> expected;
        int selectedAfter;  // "c" selected before the move
        bool moved;
    };
    // {4, 1} lands as "b", "e": rows keep their list order, not the order they are named in. A
    // target of 5, the row count, means the end, while 9 is refused. Indices that name no row,
    // such as 7 and -1, move nothing.
    const Case cases[] = {
        {{0}, 3, {"b", "c", "a", "d", "e"}, 1, true},     // down, before "d"
        {{3}, 1, {"a", "d", "b", "c", "e"}, 3, true},     // up
        {{4, 1}, 0, {"b", "e", "a", "c", "d"}, 3, true},  // two rows, any order, to the top
        {{0, 2}, 5, {"b", "d", "e", "a", "c"}, 4, true},  // to the end, selected row moved
        {{2}, 2, {"a", "b", "c", "d", "e"}, 2, false},    // onto itself
        {{2}, 3, {"a", "b", "c", "d", "e"}, 2, false},    // just after itself
        {{7, -1}, 0, {"a", "b", "c", "d", "e"}, 2, false},
        {{1}, 9, {"a", "b", "c", "d", "e"}, 2, false},
    };
    for (const Case& c : cases) {
        TListView list;
        fill(list, {"a", "b", "c", "d", "e"});
        list.setSelectedIndex(2);
        int notices = 0;
        // Subscribing after the list is filled and selected means that only the move itself is
        // counted.
        list.subscribe([&] { ++notices; });
        EXPECT_EQ(list.moveRows(c.rows, c.before), c.moved) << c.before;
        EXPECT_EQ(captions(list), c.expected) << c.before;
        EXPECT_EQ(list.selectedIndex(), c.selectedAfter) << c.before;
        // A move that changes nothing must also stay silent.
        EXPECT_EQ(notices > 0, c.moved) << c.before;
    }
}

TEST(ListViewOrder, SortComparesFiguresAsValuesAndASecondClickReverses) {
    TListView list;
    const std::vector<std::array<std::string, 3>> rows = {
        // caption, frame size, duration
        {"b.avi", "1280x720", "00:10:00"},
        {"A.avi", "320x240", "00:00:59"},
        {"c.avi", "640 x 480", "00:02:00"},
        {"d.avi", "", "01:00:00"},
    };
    for (const auto& r : rows) {
        TListItem item;
        item.caption = r[0];
        item.subItems[kVideoSize] = r[1];
        item.subItems[kDuration] = r[2];
        // c.avi and d.avi share "45%" and an empty frame count, which provides the ties for the
        // stability check at the end.
        item.subItems[kStatus] = r[0] == "b.avi" ? "Done" : r[0] == "A.avi" ? "9%" : "45%";
        item.subItems[kFrames] = r[0] == "b.avi" ? "1000" : r[0] == "A.avi" ? "99" : "";
        list.add(item);
    }
    list.setSelectedIndex(0);  // b.avi

    list.userSortByColumn(0);
    EXPECT_EQ(captions(list), (std::vector<std::string>{"A.avi", "b.avi", "c.avi", "d.avi"}));
    // The selection was on b.avi at index 0 and has to go with it to index 1.
    EXPECT_EQ(list.selectedIndex(), 1);
    list.userSortByColumn(0);
    EXPECT_EQ(captions(list), (std::vector<std::string>{"d.avi", "c.avi", "b.avi", "A.avi"}));
    EXPECT_TRUE(list.sortDescending());
    // Pixel counts, not text ("1280x720" < "320x240" as text); an empty cell last.
    list.userSortByColumn(1 + kVideoSize);
    // The areas are 76,800, 307,200 and 921,600 pixels; "640 x 480" is read despite its spaces.
    EXPECT_EQ(captions(list), (std::vector<std::string>{"A.avi", "c.avi", "b.avi", "d.avi"}));
    // The first click on another column sorts ascending, although the column before was left
    // descending.
    EXPECT_FALSE(list.sortDescending());
    list.userSortByColumn(1 + kDuration);
    EXPECT_EQ(captions(list), (std::vector<std::string>{"A.avi", "c.avi", "b.avi", "d.avi"}));
    // "9%" before "45%", both before the word "Done"; 99 frames before 1000.
    list.userSortByColumn(1 + kStatus);
    EXPECT_EQ(captions(list), (std::vector<std::string>{"A.avi", "c.avi", "d.avi", "b.avi"}));
    list.userSortByColumn(1 + kFrames);
    // The two rows without a frame count come last and stay in the order the status sort left
    // them, c.avi before d.avi.
    EXPECT_EQ(captions(list), (std::vector<std::string>{"A.avi", "b.avi", "c.avi", "d.avi"}));
    // Rows of equal cells keep their order (stable).
    EXPECT_EQ(list.sortColumn(), 1 + static_cast<int>(kFrames));
}

TEST(ListViewOrder, UserReorderingIsRefusedWhenTheListSaysSo) {
    TListView list;
    fill(list, {"a", "b", "c"});
    bool allowed = false;
    // The callback reads `allowed` when it is called, so flipping the flag further down is enough
    // to permit reordering.
    list.canReorder = [&] { return allowed; };
    list.setSelectedIndex(1);
    // On a list of three rows this would be a valid move to the end, so the refusal comes from
    // canReorder.
    EXPECT_FALSE(list.userMoveRows({0}, 3));
    list.userSortByColumn(0);
    list.userMoveSelected(1);
    EXPECT_EQ(captions(list), (std::vector<std::string>{"a", "b", "c"}));
    // The captions are in ascending order already, so the order alone could not show that the sort
    // was refused. The sort column still being -1 does.
    EXPECT_EQ(list.sortColumn(), -1);

    allowed = true;
    list.userMoveSelected(1);
    EXPECT_EQ(captions(list), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(list.selectedIndex(), 2);
    list.userMoveSelected(1);  // already the last row
    // From the last place "b" goes up twice, giving a, b, c and then b, a, c, with the selection
    // following it to index 0.
    list.userMoveSelected(-1);
    list.userMoveSelected(-1);
    EXPECT_EQ(captions(list), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(list.selectedIndex(), 0);
}

TEST(MenuPopup, ALockedMenuOpensOnlyForItemsThatCanStillBeChosen) {
    TMenuItem own{"Own", "Own"};
    TMenuItem run{"Run", "Run"};
    TMenu menu{"Menu"};
    // The menu is given pointers, so the items are declared before it and outlive it.
    menu.items() = {&own, &run};
    run.setVisible(false);
    int popups = 0;
    menu.OnPopup = [&] { ++popups; };
    EXPECT_TRUE(menu.userPopup());
    menu.setAutoPopup(false);
    own.setEnabled(false);
    // "Run" is hidden and "Own" disabled, which leaves nothing to choose, so with automatic popup
    // off the menu must not open.
    EXPECT_FALSE(menu.userPopup());
    // The handler makes "Run" visible during the call, so the menu can open only if OnPopup runs
    // before the items are judged.
    menu.OnPopup = [&] { run.setVisible(true); };
    EXPECT_TRUE(menu.userPopup());
    // The counting handler ran for the first two attempts, the refused one included; the third
    // used the handler that replaced it.
    EXPECT_EQ(popups, 2);
}

}  // namespace
}  // namespace tavero::window
