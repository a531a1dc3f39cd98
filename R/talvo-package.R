# The package's compiled library, loaded by useDynLib(talvo) in NAMESPACE.
# Its .C entries are described in include/talvo.h.
NULL
