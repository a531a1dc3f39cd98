"""The memory conditions a table's first calls ran under, as the kernel
reports them: the transparent huge pages' settings, and whether a
virtual machine's balloon takes free memory back (free page reporting).

Where it does, the guest reports its free blocks of 2^order pages or
more to the hypervisor, in batches a few seconds after they are freed,
and the host unmaps them; the next touch of any page in one faults on
the host as well (about 8 microseconds a 4 KiB page measured here,
against 0.15 on memory the host still backs). A huge page is always a
whole block of order 9, so it comes from exactly such blocks, where 4
KiB pages are mostly taken from the small ones recently freed: a fresh
process that faults in huge pages pays for it far more often, and its
first call can take several times its usual time.
"""
import os


def _read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return None


def _chosen(setting):
    # "always [madvise] never" -> "madvise"
    if setting and "[" in setting:
        return setting.split("[", 1)[1].split("]", 1)[0]
    return setting or "unknown"


def _page_reporting():
    balloon = "/sys/bus/virtio/drivers/virtio_balloon"
    order = _read("/sys/module/page_reporting/parameters/page_reporting_order")
    bound = os.path.isdir(balloon) and any(
        e.startswith("virtio") for e in os.listdir(balloon))
    if not bound or order is None:
        return "no free page reporting"
    order = int(order)
    if order > 10:  # above the buddy allocator's largest order: none is reported
        return "free page reporting off (order %d)" % order
    return ("free blocks of %d KiB and more go back to the hypervisor "
            "(page reporting, order %d): fresh huge pages may fault on the host"
            % (4 << order, order))


def memory_conditions():
    thp = "/sys/kernel/mm/transparent_hugepage/"
    return "memory: huge pages %s, defrag %s; %s" % (
        _chosen(_read(thp + "enabled")), _chosen(_read(thp + "defrag")),
        _page_reporting())


def processor():
    """The processor as the kernel names it, with the widest vector
    extension this code uses and whether it runs under a hypervisor."""
    model, flags = "unknown processor", set()
    info = _read("/proc/cpuinfo") or ""
    for line in info.splitlines():
        key, _, value = line.partition(":")
        key = key.strip()
        if key == "model name" and model == "unknown processor":
            model = " ".join(value.split())
        elif key == "flags" and not flags:
            flags = set(value.split())
    vector = ("AVX-512" if "avx512f" in flags else
              "AVX2" if "avx2" in flags else None)
    return model + (" with " + vector if vector else "") + (
        ", virtual machine" if "hypervisor" in flags else "")
