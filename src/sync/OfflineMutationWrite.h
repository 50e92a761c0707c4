#pragma once

// The write road's form of an offline-capable mutation, for a caller that
// needs the write itself (a later step of one confirmation sets its session
// and client before running it).

#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"

namespace kivo {

// The confirmed write that saveOfflineCapableMutation runs for the mutation.
ConfirmedWrite confirmedWriteOf(OfflineMutation mutation);
// What saveOfflineCapableMutation gives back for the write's outcome; throws
// the refusal.
OfflineSaveResult offlineSaveResultOf(const WriteOutcome &outcome);

} // namespace kivo
