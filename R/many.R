#' Many series at once, on one core or spread over a cluster
#'
#' Transforms every column of `x` with [cwt_morlet()] on one grid of scales
#' and gives back one result per series: the transform itself, or what
#' `FUN` makes of it.
#'
#' The compiled library works on one series at a time on one core, and
#' calls on separate arrays do not interfere; many series go faster by
#' running several R processes side by side. Give `cl` a cluster from
#' R's own `parallel` package: [parallel::makeCluster()]`(4)` starts four
#' R processes on this machine (a PSOCK cluster, one per core you want to
#' use), and `makeCluster(c("node1", "node1", "node2"))` starts them on
#' other machines over `ssh`. The columns are dealt out in one chunk per
#' worker, each worker transforms its own series, and the results come back
#' in the order of the columns, identical to those of a run without `cl`.
#'
#' Without `cl`, the series are mapped over the plan of the future
#' package the user has set, where future.apply is installed and the plan
#' is not sequential (`future::plan(multisession, workers = 4)`, a cluster
#' of machines, an HPC scheduler through future.batchtools), with
#' `future.apply::future_lapply()`; otherwise here, one after the other.
#' With `FUN` each series then has its own L'Ecuyer-CMRG stream
#' (`future.seed = TRUE`), so that random numbers `FUN` draws are the same
#' on any such plan.
#'
#' Every worker loads talvo, so it must be installed in a library that the
#' worker's R sees. Workers on this machine inherit `R_LIBS` from this
#' session's environment (relative paths there are taken from the working
#' directory), and
#' `parallel::clusterCall(cl, function(path) .libPaths(path), .libPaths())`
#' gives them this session's library paths. On other machines install
#' talvo there first.
#'
#' A transform of `n` points on `J` scales holds `16 n J` bytes (6.4 MB for
#' 4096 points on 97 scales), and each one travels from its worker back to
#' this session. A `FUN` that keeps only what is needed, such as the power
#' averaged over time, saves both the transfer and the memory.
#'
#' @param x A numeric matrix, a multi-column `ts` or a data frame of
#'   numeric columns, one series per column (a numeric vector or univariate
#'   `ts` is one series), free of `NA`.
#' @inheritParams cwt_morlet
#' @param FUN `NULL`, or a function of one transform, called where the
#'   transform is computed (on the worker, with `cl`).
#' @param cl `NULL` to work in this R session, or a cluster from
#'   [parallel::makeCluster()] to spread the series over its workers.
#' @param progress Whether to report progress, one step per series, through
#'   progressr where it is installed (as for [coherence()]); not with `cl`.
#' @return A list with one element per column of `x`, named by the column
#'   names: the transforms (class `talvo_cwt`, each with the time base of
#'   its series), or the values of `FUN`.
#' @examples
#' x <- ts(cbind(a = sin(2 * pi * (1:480) / 12), b = rnorm(480)),
#'         start = 1980, frequency = 12)
#' w <- cwt_many(x, octaves = 5)
#' names(w)
#' dim(w$a)
#' # The power averaged over time, per series and period:
#' spectra <- cwt_many(x, octaves = 5, FUN = function(w) colMeans(Mod(w)^2))
#' cwt_periods(w$a)[which.max(spectra$a)]
#' \donttest{
#' # The same on two worker processes of this machine.
#' cl <- parallel::makeCluster(2)
#' parallel::clusterCall(cl, function(path) .libPaths(path), .libPaths())
#' spread <- cwt_many(x, octaves = 5, FUN = function(w) colMeans(Mod(w)^2),
#'                    cl = cl)
#' parallel::stopCluster(cl)
#' identical(spread, spectra)
#' }
#' @export
cwt_many <- function(x, dt = if (is.ts(x)) deltat(x) else 1, smin = 2 * dt,
                     octaves = NULL, voices = 12, omega0 = 6, power = 1,
                     demean = TRUE, detrend = FALSE, FUN = NULL, cl = NULL,
                     progress = interactive()) {
  if (is.data.frame(x) && all(vapply(x, is.numeric, logical(1)))) {
    x <- as.matrix(x)
  }
  # A regular zoo or xts series as cwt_morlet() takes it: through as.ts(),
  # time base and all, before the default dt reads it.
  x <- regular_series(x)
  series <- check_columns(x)
  grid <- list(dt = check_number(dt, "dt"), smin = check_number(smin, "smin"),
               omega0 = check_number(omega0, "omega0"),
               power = check_count(power, "power", -3, 3),
               demean = check_flag(demean, "demean"),
               detrend = check_flag(detrend, "detrend"))
  n <- NROW(x)
  if (is.null(octaves)) octaves <- default_octaves(n, grid$dt, grid$smin)
  g <- check_grid(octaves, voices)
  check_grid_range(grid$smin, g)
  grid[c("octaves", "voices")] <- g[c("octaves", "voices")]
  if (!is.null(FUN) && !is.function(FUN)) {
    stop_arg("FUN", "NULL or a function of one transform")
  }
  if (!is.null(cl) && !inherits(cl, "cluster")) {
    stop_arg("cl", "NULL or a cluster from parallel::makeCluster()")
  }
  progress <- check_flag(progress, "progress")
  out <- if (!is.null(cl)) {
    parallel::parLapply(cl, series, transform_one, grid, FUN)
  } else {
    report <- progress && requireNamespace("progressr", quietly = TRUE)
    with_progress(length(series), report, function(tick) {
      if (use_futures()) {
        # A function of the user's own may draw random numbers: with FUN,
        # each series has its own L'Ecuyer-CMRG stream (future.seed), so
        # that its draws are the same on any plan.
        future.apply::future_lapply(series, transform_one, grid, FUN, tick,
                                    future.seed = !is.null(FUN),
                                    future.packages = "talvo")
      } else {
        lapply(series, transform_one, grid, FUN, tick)
      }
    })
  }
  names(out) <- colnames(x)
  out
}

# The work of one series, wherever it runs. A function of the namespace, so
# that what travels to a worker is the series and the grid, not the
# caller's data.
# tick, where given, is told of each series done.
transform_one <- function(s, grid, FUN, tick = NULL) {
  w <- cwt_morlet(s, dt = grid$dt, smin = grid$smin, octaves = grid$octaves,
                  voices = grid$voices, omega0 = grid$omega0,
                  power = grid$power, demean = grid$demean,
                  detrend = grid$detrend)
  out <- if (is.null(FUN)) w else FUN(w)
  if (!is.null(tick)) tick(1)
  out
}

