// The "Show modern output formats" choice: its box in Additional Options, and its value in the
// store beside the five specified ones.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/settings_store.h"
#include "profiles/catalogue.h"
#include "settings_start.h"

namespace tavero {
namespace {

using testing::MemorySettings;
using Value = MemorySettings::Value;
using Store = testing::SettingsStore;
using Start = testing::SettingsStart;

// Starts the application over a prepared settings store and checks how one stored value decides
// which output formats are listed, and what goes back into the store. Each test copies or extends
// kFive, hands it to Start, then reads the forms and s.store(). The list has a short and a long
// form, so a stored position can be valid in one and past the end of the other.
const Store& kFive = testing::kFiveStoredValues;

// The position of "WebM - AV1 Video (*.webm)" while the modern formats are shown.
constexpr int kAv1Position = profiles::kOutputFormatEntryCount + 4;

TEST(ModernFormatsSetting, MissingOfTheWrongTypeOffOrOnIsReadWithoutRewritingTheStore) {
    struct Case {
        const char* name;
        std::optional<Value> stored;
        int chosen;  // the stored output-format position
        bool shown;
    };
    // Only the integer 1 turns the formats on; the string "1" counts as off. Position 5 exists in
    // both lists, kAv1Position only in the long one.
    const Case cases[] = {
        {"missing", std::nullopt, 5, false},
        {"wrong type", Value(std::string("1")), 5, false},
        {"off", Value(0), 5, false},
        {"on", Value(1), 5, true},
        {"on, a modern profile chosen", Value(1), kAv1Position, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store stored = kFive;
        stored["ComboOutputFormat"] = c.chosen;
        // No stored value means that the key is absent, which is a different case from a stored 0.
        if (c.stored) {
            stored[app::kModernFormatsValue] = *c.stored;
        }
        Start s(stored);
        ASSERT_TRUE(s.started);
        EXPECT_EQ(s.form4().CheckBoxModernFormats.checked(), c.shown);
        EXPECT_EQ(s.form1().ComboOutputFormat.count(), c.shown
                                                           ? profiles::kModernOutputFormatEntryCount
                                                           : profiles::kOutputFormatEntryCount);
        EXPECT_EQ(s.form1().ComboOutputFormat.itemIndex(), c.chosen);
        // This holds for the wrong type too: the string is read as off but stays in the store as
        // it was.
        EXPECT_EQ(s.store(), stored);  // not rewritten
    }
}

TEST(ModernFormatsSetting, AModernPositionWithTheChoiceOffIsRewrittenAsTheFirstProfile) {
    Store stored = kFive;
    stored["ComboOutputFormat"] = kAv1Position;
    // The position is four past the short list's count, while its last valid index is the count
    // less one. Start-up therefore falls back to 0 and writes that at once, without waiting for a
    // close.
    Start s(stored);
    EXPECT_EQ(s.form1().ComboOutputFormat.count(), profiles::kOutputFormatEntryCount);
    EXPECT_EQ(s.form1().ComboOutputFormat.itemIndex(), 0);
    EXPECT_EQ(std::get<int32_t>(s.store().at("ComboOutputFormat")), 0);
    EXPECT_EQ(s.store().count(app::kModernFormatsValue), 0u);
}

TEST(ModernFormatsSetting, TheBoxShowsTheFormatsAndCloseStoresItOnlyWhenTickedOrStored) {
    {
        // Each block is one run of the program, and Start ends with it. Only a store copied out of
        // the block reaches the next run.
        Start s(kFive);
        ASSERT_TRUE(s.app.requestClose());
        EXPECT_EQ(s.store(), kFive);
    }
    Store afterTick;
    {
        Start s(kFive);
        s.form1().SetGeneralOptions1.userClick();
        s.form4().CheckBoxModernFormats.userSetChecked(true);
        ASSERT_EQ(s.form1().ComboOutputFormat.count(), profiles::kModernOutputFormatEntryCount);
        // The position exists only once the tick has lengthened the list, hence the fatal check of
        // the count before it.
        s.form1().ComboOutputFormat.userSelect(kAv1Position);
        ASSERT_EQ(s.form1().CurrentOutputFormat, "WEBM");
        ASSERT_TRUE(s.app.requestClose());
        afterTick = s.store();
        EXPECT_EQ(std::get<int32_t>(afterTick.at(app::kModernFormatsValue)), 1);
        EXPECT_EQ(std::get<int32_t>(afterTick.at("ComboOutputFormat")), kAv1Position);
    }
    {
        Start s(afterTick);
        EXPECT_EQ(s.form1().ComboOutputFormat.text(), "WebM - AV1 Video (*.webm)");
        // Unticking shortens the list under the chosen AV1 entry, so the selection drops to the
        // first profile immediately.
        s.form4().CheckBoxModernFormats.userSetChecked(false);
        EXPECT_EQ(s.form1().ComboOutputFormat.count(), profiles::kOutputFormatEntryCount);
        EXPECT_EQ(s.form1().ComboOutputFormat.itemIndex(), 0);
        ASSERT_TRUE(s.app.requestClose());
        // The key came from the previous run, so the choice is stored as 0 and not left out.
        EXPECT_EQ(std::get<int32_t>(s.store().at(app::kModernFormatsValue)), 0);
        EXPECT_EQ(std::get<int32_t>(s.store().at("ComboOutputFormat")), 0);
    }
}

}  // namespace
}  // namespace tavero
