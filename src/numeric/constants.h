// The library's 2 pi and pi, to the last bit of a double. (four1 has a 2 pi
// of its own, see four1.cpp.)
#ifndef TALVO_NUMERIC_CONSTANTS_H
#define TALVO_NUMERIC_CONSTANTS_H

namespace talvo {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

}  // namespace talvo

#endif
