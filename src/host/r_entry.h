// How an entry that R calls is declared: C linkage and default
// visibility, so that R's .Call and .C find it by its plain name in a
// library whose other symbols are hidden.
#ifndef TALVO_HOST_R_ENTRY_H
#define TALVO_HOST_R_ENTRY_H

#define TALVO_R_ENTRY extern "C" __attribute__((visibility("default")))

#endif
