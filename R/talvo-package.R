#' talvo: the continuous Morlet wavelet transform and its inverse
#'
#' A series is centred and transformed with [cwt_morlet()] on a dyadic grid
#' of scales ([morlet_scales()]), tested against a red-noise background with
#' [significance()], summarised by its [global_spectrum()] and
#' [scale_average()], looked at with [scalogram()] and [wavelet_panels()],
#' and rebuilt, whole or one band of it, with [reconstruct()]. [invmorlet()]
#' gives the raw inverse exactly as the compiled library computes it.
#'
#' A scale is the Fourier period, in the time unit of `dt`, at which the
#' wavelet's spectrum peaks: the Morlet wavelet with centre frequency
#' `omega0` is dilated by `a = scale * omega0 / (2 * pi)`.
#'
#' @useDynLib talvo
#' @importFrom stats deltat frequency is.ts ts tsp
#' @keywords internal
"_PACKAGE"
