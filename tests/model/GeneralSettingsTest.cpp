/*
 * Checks how the general settings are loaded from and saved to the registry-like store, on a fresh
 * store for every test. Some tests go straight to the store to plant or read raw values; others
 * put a FaultyRegistry in front of it to count writes or make one fail. Together they fix the
 * order of the eight values, the single transaction around them and the difference between an
 * empty key, which gives defaults, and one that cannot be opened, which gives no settings.
 */
#include "model/GeneralSettings.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "FaultyRegistry.h"
#include "TempRoot.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"

namespace {

// The order in which a save writes the values. The failure test also uses it as an index: write
// number n is the value kOrder[n].
const std::vector<std::string> kOrder = {"RegRequest",    "SvodnRep",      "ComputerName", "PeriodAllSmena",
                                         "ServerTCPPort", "ClientTCPPort", "UseDCOM",      "ClientTab"};

class GeneralSettingsTest : public ::testing::Test {
 protected:
  // Must stay above store: members are initialised in the order of declaration, and store is
  // opened on this root.
  TempRoot temp;
  std::unique_ptr<Registry> store = OpenSystemStore(temp.Root());

  // A missing key and a key without values both give an empty list, so a test that has to tell
  // them apart must open the key itself.
  std::vector<std::string> StoredNames() {
    const auto key = store->OpenKeyReadOnly(SettingsKey);
    return key ? store->GetValueNames(*key) : std::vector<std::string>{};
  }
};

TEST_F(GeneralSettingsTest, EmptyKeyLoadsTheDefaultsAndWritesNothing) {
  const auto loaded = LoadGeneralSettings(*store);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, GeneralSettings{});
  // After loading, the key exists but holds no values, so the defaults come from the program and
  // were not written back.
  EXPECT_TRUE(store->OpenKeyReadOnly(SettingsKey).has_value());
  EXPECT_TRUE(StoredNames().empty());
}

// A stored PeriodAllSmena outside the three meanings loads as the nearest of them; the store
// keeps what it holds until the next save.
TEST_F(GeneralSettingsTest, PeriodAllSmenaOutsideItsRangeLoadsAsTheNearestEnd) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{INT32_MIN, -1}, {-2, -1}, {-1, -1},      {0, 0},
                                                         {1, 1},          {2, 1},   {INT32_MAX, 1}};
  for (const auto& [stored, loaded] : cases) {
    SCOPED_TRACE(stored);
    // Written directly to the store, without SaveGeneralSettings, so that the raw number is sure
    // to be there and the loaded one is the work of loading alone.
    store->WriteInteger(*store->OpenKey(SettingsKey), "PeriodAllSmena", stored);
    const auto settings = LoadGeneralSettings(*store);
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->PeriodAllSmena, loaded);
    EXPECT_EQ(store->ReadInteger(*store->OpenKeyReadOnly(SettingsKey), "PeriodAllSmena"), stored);
  }
}

TEST_F(GeneralSettingsTest, SavedSettingsLoadBackAsTheyWere) {
  GeneralSettings unusual;
  unusual.RegRequest = false;
  unusual.SvodnRep = false;
  unusual.ComputerName = Ansi("сервер\\АЗС 7");
  unusual.PeriodAllSmena = -1;
  // Neither -1 nor 70000 is a valid TCP port, yet both must come back unchanged: unlike
  // PeriodAllSmena, ports are not brought into range on loading.
  unusual.ServerTCPPort = -1;
  unusual.ClientTCPPort = 70000;
  unusual.UseDCOM = false;
  unusual.ClientTab = false;
  GeneralSettings empty;
  // A stored empty name must load as empty and not be replaced by the default.
  empty.ComputerName.clear();
  for (const GeneralSettings& settings : {GeneralSettings{}, unusual, empty}) {
    ASSERT_TRUE(SaveGeneralSettings(*store, settings));
    EXPECT_EQ(StoredNames(), kOrder);
    EXPECT_EQ(LoadGeneralSettings(*store), settings);
  }
}

TEST_F(GeneralSettingsTest, TheEightValuesAreCommittedTogether) {
  FaultyRegistry counting(*store);
  ASSERT_TRUE(SaveGeneralSettings(counting, GeneralSettings{}));
  EXPECT_EQ(counting.writes, 8);
  EXPECT_EQ(counting.writesOutsideTransactions, 0);
  EXPECT_EQ(counting.transactions, 1);
  EXPECT_EQ(StoredNames(), kOrder);
}

TEST_F(GeneralSettingsTest, KeyThatCannotBeOpenedIsNeitherReadNorWritten) {
  FaultyRegistry faulty(*store);
  faulty.refusedKey = SettingsKey;
  // No value here means the key could not be opened; default settings would hide that from the
  // caller. Saving answers with false instead of throwing.
  EXPECT_EQ(LoadGeneralSettings(faulty), std::nullopt);
  EXPECT_FALSE(SaveGeneralSettings(faulty, GeneralSettings{}));
  EXPECT_EQ(faulty.writes, 0);
}

TEST_F(GeneralSettingsTest, FailedWriteNamesTheValueAndLeavesTheValuesBeforeIt) {
  // With failing = 2 the writes of RegRequest and SvodnRep succeed, the error names ComputerName,
  // and those first two values remain in the store: the failure does not take back what was
  // written before it.
  for (int failing = 0; failing < static_cast<int>(kOrder.size()); ++failing) {
    SCOPED_TRACE(kOrder[failing]);
    store->DeleteKey(SettingsKey);  // what the round before wrote
    FaultyRegistry faulty(*store);
    faulty.failingWrite = failing;
    try {
      SaveGeneralSettings(faulty, GeneralSettings{});
      ADD_FAILURE() << "no error";
    } catch (const AppError& error) {
      EXPECT_EQ(error.Message(), "Failed to set data for '" + kOrder[failing] + "'");
    }
    EXPECT_EQ(StoredNames(), std::vector<std::string>(kOrder.begin(), kOrder.begin() + failing));
  }
}

}  // namespace
