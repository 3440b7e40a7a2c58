// A track of a GPX document: a GPX track (all its segments), a route, or a
// single waypoint. Owns its points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WayPoint;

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
  // Appends `point` and takes ownership of it.
  void addWayPoint(WayPoint* point);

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
  std::vector<WayPoint*> mWayPoints;  // owned, document order
  std::vector<size_t> mSegmentBreaks; // ascending: first point of every segment after the first
  bool mSegmentPending = false;       // the next point added starts a segment
};
