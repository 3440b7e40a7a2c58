#include "gpx/Gpx.h"

#include "gpx/Track.h"

Gpx::~Gpx() {
  for (Track* track : mTracks) delete track;
}

void Gpx::addTrack(Track* track) { mTracks.push_back(track); }

Track* Gpx::getTrack(long index) const {
  // One unsigned comparison rejects negative indices and those past the end.
  if (static_cast<unsigned long>(index) >= mTracks.size()) return nullptr;
  return mTracks[static_cast<size_t>(index)];
}
