// Compiled by a test, once as it stands and once with QOR_BARE_DELETE set: the first build
// must succeed and the second must fail, since only a handle may delete a thread.
#include "rtl/UQorRtl.ThreadingAndSynchronize.h"

namespace {

class Worker final : public TQorThread
{
protected:
    void Execute() override {}
};

} // namespace

void letGo()
{
    auto handle = TQorThreadHandle<Worker>::Create();
    handle.reset();
#if QOR_BARE_DELETE == 1
    delete new Worker;
#elif QOR_BARE_DELETE == 2
    TQorThread* base = TQorThreadHandle<Worker>::Create().get();
    delete base;
#endif
}
