// One point of a track, route or waypoint of a GPX document.
#pragma once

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
  // The seconds of a valid time stamp; the point has a time from then on.
  void setSecond(long value) {
    mSecond = value;
    mHasTime = true;
  }
  long getSecond() const { return mSecond; }
  // A time text that did not parse: seconds -1, and no time.
  void setUnreadableTime() {
    mSecond = -1;
    mHasTime = false;
  }
  // True when the point carries a valid time stamp (its seconds mean a time).
  bool hasTime() const { return mHasTime; }
  void setTime(const std::string& value) { mTime = value; }
  const std::string& getTime() const { return mTime; }
  void setName(const std::string& value) { mName = value; }
  const std::string& getName() const { return mName; }
  void setComment(const std::string& value) { mComment = value; }
  const std::string& getComment() const { return mComment; }
  void setDescription(const std::string& value) { mDescription = value; }
  const std::string& getDescription() const { return mDescription; }

 private:
  double mLatitude = 0;     // degrees, north positive
  double mLongitude = 0;    // degrees, east positive
  double mElevation = 0;    // metres
  std::string mTime;        // time stamp text exactly as the document gives it
  long mSecond = 0;         // time stamp in seconds since the epoch (UTC);
                            // 0 without a time stamp, -1 when it did not parse
  bool mHasTime = false;    // mSecond holds a valid time stamp
  std::string mName;        // filled for waypoints
  std::string mComment;     // filled for waypoints
  std::string mDescription; // filled for waypoints
};
