// The "Give converted files the date of their source" choice: its value in the store beside the
// others, read at start-up and written at close only when ticked or stored before.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/application.h"
#include "app/settings_store.h"
#include "settings_start.h"

namespace tavero {
namespace {

using testing::MemorySettings;
using Value = MemorySettings::Value;
using Store = testing::SettingsStore;
using Start = testing::SettingsStart;

const Store& kFive = testing::kFiveStoredValues;

TEST(KeepDateSetting, IsReadAsStoredAndCloseWritesItOnlyWhenTickedOrStored) {
    struct Case {
        const char* name;
        std::optional<Value> stored;
        bool ticked;              // as read at start-up
        bool tickAfterwards;      // the user's choice before closing
        std::optional<int> kept;  // the store's value after closing; none: not written
    };
    const Case cases[] = {
        {"missing, left off", std::nullopt, false, false, std::nullopt},
        {"missing, ticked", std::nullopt, false, true, 1},
        {"wrong type", Value(std::string("1")), false, false, std::nullopt},
        {"off", Value(0), false, false, 0},
        {"on", Value(1), true, true, 1},
        {"on, turned off", Value(1), true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store stored = kFive;
        if (c.stored) {
            stored[app::kKeepDateValue] = *c.stored;
        }
        Start s(stored);
        ASSERT_TRUE(s.started);
        EXPECT_EQ(s.form4().CheckBoxKeepDate.checked(), c.ticked);
        EXPECT_EQ(s.store(), stored);  // reading rewrites nothing
        s.form4().CheckBoxKeepDate.userSetChecked(c.tickAfterwards);
        ASSERT_TRUE(s.app.requestClose());
        if (!c.kept) {
            EXPECT_EQ(s.store().count(app::kKeepDateValue), c.stored ? 1u : 0u);
            if (!c.stored) {
                EXPECT_EQ(s.store(), kFive);  // as every earlier version left it
            }
        } else {
            EXPECT_EQ(std::get<int32_t>(s.store().at(app::kKeepDateValue)), *c.kept);
        }
    }
}

}  // namespace
}  // namespace tavero
