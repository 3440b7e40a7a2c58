// A track of a GPX document: a GPX track (all its segments), a route, or a
// single waypoint. Owns its points, which it keeps in place one after the
// other (no allocation of its own per point); a point's address stays valid
// as long as the track lives.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "gpx/WayPoint.h"

class Track {
 public:
  Track() = default;
  virtual ~Track();
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  // Stores `name` without leading and trailing white space.
  void setTrackName(const std::string& name);
  const std::string& getTrackName() const { return mTrackName; }

  // Stores the trimmed text as a 32-bit decimal number; 0 when the text is not
  // entirely such a number.
  void setTrackNumber(const std::string& text);
  int32_t getTrackNumber() const { return mTrackNumber; }

  // The point at `index`, or null (with "Invalid track index" in the debug log)
  // when the index is negative or not below the point count.
  WayPoint* getWayPoint(long index) const;
  size_t getWayPointCount() const { return mWayPoints.size(); }
  // Appends `point` and takes ownership of it (its fields move into the
  // track's store and `point` is deleted).
  void addWayPoint(WayPoint* point);
  // Appends a default point and returns it to be filled in.
  WayPoint& appendWayPoint();

  // Segments: the points form one list, and the points added after
  // beginSegment() start a new segment (a GPX trkseg) when points came
  // before. Nothing joins two segments: no distance, speed or line runs from
  // the last point of one to the first point of the next. A track built
  // without beginSegment() is one segment.
  void beginSegment() { mSegmentPending = true; }
  // The number of segments that hold points (0 for an empty track).
  size_t getSegmentCount() const;
  // The index of the first point of segment `segment` (0 for the first).
  size_t getSegmentStart(size_t segment) const;
  // True when point `index` follows point index - 1 in the same segment.
  bool continuesSegment(size_t index) const;

 private:
  std::string mTrackName;
  int32_t mTrackNumber = 0;
  std::deque<WayPoint> mWayPoints;    // document order
  std::vector<size_t> mSegmentBreaks; // ascending: first point of every segment after the first
  bool mSegmentPending = false;       // the next point added starts a segment
};
