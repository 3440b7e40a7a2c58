// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/WayPoint.h"

#include <cstdio>
#include <utility>

namespace {

// The positions of the digits of "YYYY-MM-DDThh:mm:ssZ".
constexpr int kDigitAt[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
constexpr const char kUsualForm[] = "0000-00-00T00:00:00Z";
constexpr size_t kUsualLength = sizeof kUsualForm - 1;

// The digits of a time stamp of the usual form as one number, or -1. (Read
// for every point of a file: each place is tested directly, and the number
// made of the fields' values, so that no loop or table is gone through.)
int64_t packedDigits(const std::string& text) {
  // The length is tested first, so that the fixed positions up to 19 below all lie within the
  // text.
  if (text.size() != kUsualLength) return -1;
  const char* t = text.data();
  // Unsigned, so a character below '0' wraps round to a huge number and the one test `< 10`
  // rejects both sides.
  const auto at = [t](int i) { return static_cast<unsigned>(t[i]) - '0'; };
  if (!(at(0) < 10 && at(1) < 10 && at(2) < 10 && at(3) < 10 && t[4] == '-' && at(5) < 10 &&
        at(6) < 10 && t[7] == '-' && at(8) < 10 && at(9) < 10 && t[10] == 'T' && at(11) < 10 &&
        at(12) < 10 && t[13] == ':' && at(14) < 10 && at(15) < 10 && t[16] == ':' &&
        at(17) < 10 && at(18) < 10 && t[19] == 'Z'))
    return -1;
  const auto two = [&at](int i) { return static_cast<int64_t>(at(i) * 10 + at(i + 1)); };
  const int64_t year = two(0) * 100 + two(2);
  // "2024-05-01T07:00:10Z" becomes 20240501070010. Field ranges are not tested: month 99 packs too
  // and comes back unchanged.
  return ((((year * 100 + two(5)) * 100 + two(8)) * 100 + two(11)) * 100 + two(14)) * 100 +
         two(17);
}

std::string unpackedDigits(int64_t digits) {
  std::string text(kUsualForm);
  // Goes from the last digit to the first, always fourteen times, so that leading zeros of the
  // year are written back.
  for (int i = 13; i >= 0; --i) {
    text[static_cast<size_t>(kDigitAt[i])] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  return text;
}

const std::string kEmpty;

}  // namespace

void WayPoint::setTime(const std::string& value) {
  mTimeDigits = packedDigits(value);
  // Passing the empty text drops a stamp stored earlier, so the time is held in one place only.
  setText(&Texts::time, mTimeDigits >= 0 ? kEmpty : value);
}

std::string WayPoint::getTime() const {
  return mTimeDigits >= 0 ? unpackedDigits(mTimeDigits) : text(&Texts::time);
}

// The reference points into mTexts or to kEmpty; a later setter, take or copyFrom may free the
// Texts behind it.
const std::string& WayPoint::text(std::string Texts::*field) const {
  return mTexts ? (*mTexts).*field : kEmpty;
}

void WayPoint::setText(std::string Texts::*field, const std::string& value) {
  if (!mTexts) {
    // Clearing a text that was never set allocates nothing.
    if (value.empty()) return;
    mTexts = std::make_unique<Texts>();
  }
  (*mTexts).*field = value;
  const Texts& t = *mTexts;
  // Once the last text is emptied the block is freed, which keeps mTexts null while there are no
  // texts.
  if (t.time.empty() && t.name.empty() && t.comment.empty() && t.description.empty())
    mTexts.reset();
}

void WayPoint::take(WayPoint& other) {
  mLatitude = std::exchange(other.mLatitude, 0);
  mLongitude = std::exchange(other.mLongitude, 0);
  mElevation = std::exchange(other.mElevation, 0);
  mSecond = std::exchange(other.mSecond, 0);
  mHasTime = std::exchange(other.mHasTime, false);
  mMillisecond = std::exchange(other.mMillisecond, 0);
  // -1 and not 0, since getTime would unpack 0 as "0000-00-00T00:00:00Z".
  mTimeDigits = std::exchange(other.mTimeDigits, -1);
  mTexts = std::move(other.mTexts);
}

void WayPoint::copyFrom(const WayPoint& other) {
  mLatitude = other.mLatitude;
  mLongitude = other.mLongitude;
  mElevation = other.mElevation;
  mSecond = other.mSecond;
  mHasTime = other.mHasTime;
  mMillisecond = other.mMillisecond;
  mTimeDigits = other.mTimeDigits;
  // Each point owns its Texts alone, so they are duplicated; null stays null.
  mTexts = other.mTexts ? std::make_unique<Texts>(*other.mTexts) : nullptr;
}
