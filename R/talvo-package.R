#' talvo: the continuous Morlet wavelet transform and its inverse
#'
#' A series is transformed with [cwt_morlet()] on a dyadic grid of scales
#' ([morlet_scales()]), looked at with [scalogram()], and rebuilt, whole or
#' one band of it, with [reconstruct()]. [invmorlet()] gives the raw inverse
#' exactly as the compiled library computes it.
#'
#' A scale is the Fourier period, in the time unit of `dt`, at which the
#' wavelet's spectrum peaks: the Morlet wavelet with centre frequency
#' `omega0` is dilated by `a = scale * omega0 / (2 * pi)`.
#'
#' @useDynLib talvo
#' @importFrom stats deltat frequency is.ts ts tsp
#' @keywords internal
"_PACKAGE"
