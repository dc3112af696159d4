#pragma once
// The shared test main fails a test that leaves a modal window unanswered and closes the
// window. How long a window may stay up before that counts as a fault can be changed, so
// the watcher's own test need not wait out the normal grace period.

namespace QorTestSupport {

int UnansweredModalGraceMs();
void SetUnansweredModalGraceMs(int graceMs);

} // namespace QorTestSupport
