// SPDX-License-Identifier: GPL-3.0-or-later
// One point of a track, route or waypoint of a GPX document.
//
// A point is small: its numbers, the time stamp packed into one number when
// it has the usual form ("2024-05-01T07:00:10Z"), and the other texts only
// when the point has any (most track points have none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WayPoint {
 public:
  WayPoint() = default;
  virtual ~WayPoint() = default;
  WayPoint(const WayPoint&) = delete;
  WayPoint& operator=(const WayPoint&) = delete;

  void setLatitude(double value) { mLatitude = value; }
  double getLatitude() const { return mLatitude; }
  void setLongitude(double value) { mLongitude = value; }
  double getLongitude() const { return mLongitude; }
  void setElevation(double value) { mElevation = value; }
  double getElevation() const { return mElevation; }
  // The seconds of a valid time stamp, and the milliseconds within the
  // second (0 to 999); the point has a time from then on.
  void setSecond(long value, int millisecond = 0) {
    mSecond = value;
    mMillisecond = static_cast<uint16_t>(millisecond);
    mHasTime = true;
  }
  // The whole seconds of the time stamp (its fraction dropped).
  long getSecond() const { return mSecond; }
  int getMillisecond() const { return mMillisecond; }
  // The time stamp in milliseconds since the epoch.
  int64_t getMilliseconds() const { return mSecond * 1000 + mMillisecond; }
  // A time text that did not parse: seconds -1, and no time.
  void setUnreadableTime() {
    mSecond = -1;
    mMillisecond = 0;
    mHasTime = false;
  }
  // True when the point carries a valid time stamp (its seconds mean a time).
  bool hasTime() const { return mHasTime; }
  // The time stamp text exactly as the document gives it.
  void setTime(const std::string& value);
  std::string getTime() const;
  void setName(const std::string& value) { setText(&Texts::name, value); }
  const std::string& getName() const { return text(&Texts::name); }
  void setComment(const std::string& value) { setText(&Texts::comment, value); }
  const std::string& getComment() const { return text(&Texts::comment); }
  void setDescription(const std::string& value) { setText(&Texts::description, value); }
  const std::string& getDescription() const { return text(&Texts::description); }

  // Takes every field of `other`, which is left as a default point.
  void take(WayPoint& other);
  // Takes a copy of every field of `other`.
  void copyFrom(const WayPoint& other);

 private:
  struct Texts {
    std::string time;  // a time stamp not of the usual form
    std::string name;
    std::string comment;
    std::string description;
  };

  const std::string& text(std::string Texts::*field) const;
  void setText(std::string Texts::*field, const std::string& value);

  double mLatitude = 0;   // degrees, north positive
  double mLongitude = 0;  // degrees, east positive
  double mElevation = 0;  // metres
  int64_t mSecond = 0;    // time stamp in seconds since the epoch (UTC);
                          // 0 without a time stamp, -1 when it did not parse
  bool mHasTime = false;  // mSecond holds a valid time stamp
  uint16_t mMillisecond = 0;  // the milliseconds of the time stamp, 0 to 999
  // The fourteen digits of a time stamp of the usual form as one number
  // (YYYYMMDDhhmmss), -1 when the point has no such time stamp.
  int64_t mTimeDigits = -1;
  std::unique_ptr<Texts> mTexts;  // null while every other text is empty
};
