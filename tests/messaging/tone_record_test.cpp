/*
 * Checks a ring of tone bins by filling it with Add, moving the position with SetPos and reading
 * back through Pos, Peaks and Text. The position marks both the next slot to write and the end of
 * what Text lists. Entries count only after recording is switched on.
 */
#include "messaging/tone_record.h"

#include <gtest/gtest.h>

namespace dalmire {
namespace {

TEST(ToneRecord, RecordsOnlyWhileOnAndWrapsAtTheEnd) {
  ToneRecord on;
  on.SetRecording(true);
  on.SetPos(ToneRecord::kSize - 1);
  // The first entry takes the last slot and the other 19 land in slots 0 to 18, so the position
  // ends at 19.
  for (int i = 0; i < 20; ++i) on.Add(512);
  EXPECT_EQ(on.Pos(), 19);
  EXPECT_EQ(on.Peaks()[18], 512);
  EXPECT_EQ(on.Peaks()[ToneRecord::kSize - 1], 512);

  ToneRecord off;
  for (int i = 0; i < 20; ++i) off.Add(512);
  EXPECT_EQ(off.Pos(), 0);
  EXPECT_EQ(off.Peaks()[0], 0);
}

TEST(ToneRecord, TextListsTheEntriesBeforeThePositionAndClearEmptiesIt) {
  ToneRecord record;
  record.SetRecording(true);
  for (const int bin : {461, 470, 0, 1327}) record.Add(bin);
  EXPECT_EQ(record.Text(), "461,470,0,1327,");
  record.SetPos(2);  // a closed squelch discards from here on
  EXPECT_EQ(record.Text(), "461,470,");
  record.Clear();
  EXPECT_FALSE(record.Recording());
  EXPECT_EQ(record.Pos(), 0);
  EXPECT_EQ(record.Text(), "");
  // Slot 1 held 470, so a zero here shows that Clear wipes the entries as well as the position.
  EXPECT_EQ(record.Peaks()[1], 0);
}

// Handing the entries over leaves the record where it stood, on a buffer of zeros.
TEST(ToneRecord, TakeEntriesHandsOverThoseBeforeThePosition) {
  ToneRecord record;
  record.SetRecording(true);
  for (const int bin : {461, 470, 0, 1327}) record.Add(bin);
  record.SetPos(3);
  const std::vector<std::int32_t> taken = record.TakeEntries();
  EXPECT_EQ(taken, (std::vector<std::int32_t>{461, 470, 0}));
  EXPECT_EQ(ToneRecordText(taken), "461,470,0,");
  EXPECT_TRUE(record.Recording());
  EXPECT_EQ(record.Pos(), 3);
  EXPECT_EQ(record.Peaks().size(), static_cast<std::size_t>(ToneRecord::kSize));
  EXPECT_EQ(record.Text(), "0,0,0,");
}

}  // namespace
}  // namespace dalmire
