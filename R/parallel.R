# The Monte-Carlo loops in parts, on whatever plan of the future package
# the user has set, and their progress through progressr.
#
# A loop of nsim surrogates is cut into chunks of a fixed size
# (surrogate_chunk), chunk k drawing from its own L'Ecuyer-CMRG stream
# (L'Ecuyer, Simard, Chen & Kelton 2002, Operations Research 50, 1073-1075;
# the streams of R's parallel package, stream k + 1 being
# parallel::nextRNGStream() of stream k), the first stream seeded from one
# draw of the caller's own generator. What a surrogate draws then depends
# only on its chunk and its place in it, never on which process runs it
# or with which other chunks, so the thresholds for a given set.seed() are
# the same on any plan and any number of workers. The chunks are dealt out
# in contiguous groups, one per worker; a group is one call of the
# compiled loop, which moves to the next chunk's stream at each chunk's
# end (its `report` function, r_monitor.h) and hands back the counts of
# its histograms. The counts are whole numbers, so the groups' sums are
# exact in any order, and the quantiles read from them are the same bits
# whatever the grouping.

# Surrogates per chunk: small enough that 300 surrogates (the default)
# make 12 chunks for a few workers to share, large enough that a chunk's
# stream and report cost nothing beside its surrogates.
surrogate_chunk <- 25L

# Whether future.apply is there and the user's plan is not sequential: then
# the groups go out as futures; otherwise they run here, in order.
use_futures <- function() {
  requireNamespace("future.apply", quietly = TRUE) &&
    !inherits(future::plan("next"), "sequential")
}

# The first chunk's stream: set.seed() of one draw of the caller's
# generator under L'Ecuyer-CMRG (with the normal and sample kinds of R's
# defaults, so that a surrogate's deviates do not depend on the caller's
# kinds). The caller's generator is then as after that one draw: each run
# moves it on, as a run that drew from it directly did.
first_stream <- function() {
  seed <- sample.int(.Machine$integer.max, 1L)
  old <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(assign(".Random.seed", old, envir = globalenv()))
  set.seed(seed, kind = "L'Ecuyer-CMRG", normal.kind = "Inversion",
           sample.kind = "Rejection")
  get(".Random.seed", envir = globalenv(), inherits = FALSE)
}

# The contiguous groups of the chunks of nsim surrogates for `workers`
# workers: list(seed, count) each, the stream of its first chunk and its
# number of surrogates.
chunk_groups <- function(nsim, workers) {
  chunks <- ceiling(nsim / surrogate_chunk)
  groups <- max(1L, min(as.integer(workers), chunks))
  # Chunks per group, as even as may be; the last chunk of the run may be
  # short.
  size <- rep(chunks %/% groups, groups) + (seq_len(groups) <= chunks %% groups)
  stream <- first_stream()
  out <- vector("list", groups)
  done <- 0
  for (g in seq_len(groups)) {
    count <- min(size[g] * surrogate_chunk, nsim - done)
    out[[g]] <- list(seed = stream, count = as.integer(count))
    done <- done + count
    if (g < groups) {
      for (k in seq_len(size[g])) stream <- parallel::nextRNGStream(stream)
    }
  }
  out
}

# One group: `run(count, report)` calls the compiled loop for count
# surrogates, from the group's stream, with report(done) called at every
# chunk's end; report moves the generator to the next chunk's stream and
# tells `tick` (NULL, or a function of a number of surrogates done) of
# progress. The caller's generator (or its absence, in a fresh worker) is
# put back after.
run_group <- function(group, run, tick) {
  had <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
  old <- if (had) get(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit(if (had) {
    assign(".Random.seed", old, envir = globalenv())
  } else if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
    rm(".Random.seed", envir = globalenv())
  })
  stream <- group$seed
  assign(".Random.seed", stream, envir = globalenv())
  told <- 0
  report <- function(done) {
    if (!is.null(tick)) tick(done - told)
    told <<- done
    if (done < group$count) {
      stream <<- parallel::nextRNGStream(stream)
      assign(".Random.seed", stream, envir = globalenv())
    }
  }
  run(group$count, report)
}

# The sum of lists of count matrices, item by item (exact: whole numbers).
merge_counts <- function(parts) {
  Reduce(function(a, b) Map(`+`, a, b), parts)
}

# The level quantile of each set (column) of a matrix of counts.
histogram_quantiles <- function(counts, level) {
  .External("histogram_quantiles_call", counts, level, PACKAGE = "talvo")
}

# The counts of a Monte-Carlo loop of nsim surrogates: `sim` a list(fun,
# args) where fun(args, count, show, report) runs the compiled loop (a
# function of this namespace, so that a future sends the arguments and not
# the caller's frame). With progress, progressr reports it where it is
# installed (the user's handlers, and by default a bar once a second has
# passed), and the compiled loop's own bar in this session otherwise.
monte_carlo <- function(nsim, sim, progress) {
  futures <- use_futures()
  groups <- chunk_groups(nsim, if (futures) future::nbrOfWorkers() else 1L)
  bar <- progress && !requireNamespace("progressr", quietly = TRUE)
  each <- function(tick) {
    parts <- if (futures) {
      future.apply::future_lapply(
        groups, run_sim_group, sim = sim, tick = tick,
        future.seed = FALSE, future.packages = "talvo",
        future.scheduling = 1)
    } else {
      lapply(groups, run_sim_group, sim = sim, tick = tick, bar = bar)
    }
    merge_counts(parts)
  }
  with_progress(nsim, progress && !bar, each)
}

run_sim_group <- function(group, sim, tick, bar = FALSE) {
  run_group(group, function(count, report) {
    sim$fun(sim$args, count, bar, report)
  }, tick)
}

# fun(tick) with tick a function of a number of steps done, or NULL: with
# report, a progressr progressor of `steps`. The user's global progressr
# handlers, where set (progressr::handlers(global = TRUE)), show it as
# they are; otherwise with_progress() shows it with the handlers the user
# chose (progressr::handlers(), by default a text bar) and, unless the
# option progressr.enable_after is set above its default of 0, only once
# a second has passed, as the compiled loops' own bar.
with_progress <- function(steps, report, fun) {
  if (!report) return(fun(NULL))
  run <- function() fun(progress_tick(progressr::progressor(steps = steps)))
  if (isTRUE(progressr::handlers(global = NA))) return(run())
  # progressr's own default is 0: talvo's bars wait a second.
  if (isTRUE(getOption("progressr.enable_after", 0) == 0)) {
    old <- options(progressr.enable_after = 1)
    on.exit(options(old))
  }
  progressr::with_progress(run(), enable = TRUE)
}

# A function of a number of steps done that tells the progressor p; its
# environment holds p alone, so that it travels to a worker light.
progress_tick <- function(p) {
  force(p)
  function(amount) p(amount = amount)
}
