// The monitor of a long compiled loop for R: it looks for an interrupt from
// the user every 20 ms, and draws a progress bar on R's console if asked.
//
// R's interrupt is a longjmp. It must not cross the loop's C++ frames, so
// the check runs under R_UnwindProtect: when R starts to unwind, the
// cleanup jumps back into interrupted() (across R's own C frames only), the
// loop is told to stop, returns and releases its scratch, and the entry
// then resumes R's unwinding with R_ContinueUnwind(token), which is R's
// usual interruption: a tryCatch(interrupt = ) sees it, and R is at its
// prompt again with nothing left allocated.
//
// With an R function `report`, the monitor calls report(done) after every
// `every` steps and after the last one, R's random number state written
// out before and read back after: R code there can tell of progress and
// move the generator to another stream at a whole number of steps, and
// the loop draws on from that stream. The call runs under R_UnwindProtect
// as the check does, so an error or an interrupt in it stops the loop the
// same way.
#ifndef TALVO_HOST_R_MONITOR_H
#define TALVO_HOST_R_MONITOR_H

#include <R.h>
#include <R_ext/Random.h>
#include <Rinternals.h>

#include <chrono>
#include <csetjmp>

#include "../analysis/outcome.h"

namespace talvo {

class RLoopMonitor final : public LoopMonitor {
 public:
  // token: from R_MakeUnwindCont(), protected by the entry. label: the
  // progress bar's, or null for none.
  RLoopMonitor(SEXP token, const char *label, SEXP report = R_NilValue,
               index_t every = 0)
      : token_(token), label_(label), report_(report), every_(every),
        start_(Clock::now()), checked_(start_) {}

  bool proceed(index_t done, index_t total) override {
    const auto now = Clock::now();
    if (report_ != R_NilValue && every_ > 0 &&
        (done % every_ == 0 || done == total)) {
      checked_ = now;
      Call call{report_, static_cast<double>(done)};
      if (interrupted(token_, run_report, &call)) {
        if (shown_) Rprintf("\n");
        return false;
      }
    }
    if (now - checked_ >= std::chrono::milliseconds(20)) {
      checked_ = now;
      if (interrupted(token_)) {
        if (shown_) Rprintf("\n");
        return false;
      }
    }
    if (label_ != nullptr) progress(done, total, now);
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;

  struct Landing {
    std::jmp_buf buf;
  };
  static SEXP check(void *) {
    R_CheckUserInterrupt();
    return R_NilValue;
  }
  struct Call {
    SEXP fun;
    double done;
  };
  // report(done) between the generator's state written out and read back;
  // what it allocates is R's, and any error in it unwinds (see above).
  static SEXP run_report(void *data) {
    const Call *c = static_cast<const Call *>(data);
    PutRNGstate();
    SEXP call = PROTECT(Rf_lang2(c->fun, Rf_ScalarReal(c->done)));
    Rf_eval(call, R_GlobalEnv);
    UNPROTECT(1);
    GetRNGstate();
    return R_NilValue;
  }
  static void cleanup(void *landing, Rboolean jump) {
    if (jump) std::longjmp(static_cast<Landing *>(landing)->buf, 1);
  }
  // True when R began to unwind (the unwinding is held in token).
  static bool interrupted(SEXP token, SEXP (*fun)(void *) = check,
                          void *data = nullptr) {
    Landing landing;
    if (setjmp(landing.buf) != 0) return true;
    R_UnwindProtect(fun, data, cleanup, &landing, token);
    return false;
  }

  // The bar appears once a second has passed, and is redrawn when its
  // percentage changes.
  void progress(index_t done, index_t total, Clock::time_point now) {
    if (!shown_ && now - start_ < std::chrono::seconds(1)) return;
    const int percent = static_cast<int>(100 * done / total);
    if (shown_ && percent == percent_) return;
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '=' : ' ';
    bar[kWidth] = '\0';
    Rprintf("\r  %s |%s| %3d%%", label_, bar, percent);
    R_FlushConsole();
    shown_ = true;
    percent_ = percent;
    if (done == total) Rprintf("\n");
  }

  SEXP token_;
  const char *label_;
  SEXP report_;
  index_t every_;
  Clock::time_point start_, checked_;
  bool shown_ = false;
  int percent_ = -1;
};

}  // namespace talvo

#endif
