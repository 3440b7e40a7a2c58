// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/Gpx.h"

#include "gpx/GpxSource.h"
#include "gpx/Track.h"

// Defined here because the header only declares Track, and deleting needs the complete type.
Gpx::~Gpx() {
  for (Track* track : mTracks) delete track;
}

// `track` must come from new, be non-null and be added only once: the counts dereference it and
// the destructor deletes it.
void Gpx::addTrack(Track* track) { mTracks.push_back(track); }

size_t Gpx::firstTrackWithPoints() const {
  for (size_t i = 0; i < mTracks.size(); ++i) {
    if (mTracks[i]->getWayPointCount() > 0) return i;
  }
  // Also the answer for a document without tracks, where getTrack(0) gives null.
  return 0;
}

Track* Gpx::getTrack(long index) const {
  // One unsigned comparison rejects negative indices and those past the end.
  if (static_cast<unsigned long>(index) >= mTracks.size()) return nullptr;
  return mTracks[static_cast<size_t>(index)];
}

size_t Gpx::getPointCount() const {
  size_t count = 0;
  for (const Track* track : mTracks) count += track->getWayPointCount();
  return count;
}

void Gpx::copyHeaderFrom(const Gpx& other) {
  mCreator = other.mCreator;
  mVersion = other.mVersion;
  mMinLatitude = other.mMinLatitude;
  mMinLongitude = other.mMinLongitude;
  mMaxLatitude = other.mMaxLatitude;
  mMaxLongitude = other.mMaxLongitude;
  // Goes with the four bounds, or hasMinLatitude and its siblings would contradict the values
  // copied.
  mDeclared = other.mDeclared;
  mEndsEarly = other.mEndsEarly;
  mSource = other.mSource;
}
