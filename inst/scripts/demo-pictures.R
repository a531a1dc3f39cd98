# What the demos share: where their pictures go and how each is made, and
# how long a step took.
# Sourced by demo/*.R from the installed package.
#
# The folder: the script's argument (Rscript demo/NAME.R DIR), else the
# working directory's out/. picture() writes one PNG there, draws it on
# the screen as well in an interactive session, and returns its path.
demo_args <- commandArgs(trailingOnly = TRUE)
out <- normalizePath(if (length(demo_args)) demo_args[1] else
  file.path(getwd(), "out"), mustWork = FALSE)
dir.create(out, showWarnings = FALSE, recursive = TRUE)
picture <- function(name, width, height, draw) {
  path <- file.path(out, name)
  grDevices::png(path, width = width, height = height)
  draw()
  invisible(grDevices::dev.off())
  if (interactive()) {
    grDevices::dev.new()
    draw()
  }
  path
}

# The value of expr and the seconds it took to evaluate, for the demos'
# report of each step.
timed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  value <- expr
  list(value = value, seconds = proc.time()[["elapsed"]] - start)
}
