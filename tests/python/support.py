"""Helpers shared by the Python tests."""
import threading


def alone_and_together(runs):
    """The results of the runs (callables) one by one, and of the same runs on a thread each at once."""
    alone = [run() for run in runs]
    together = [None] * len(runs)

    def one(k):
        together[k] = runs[k]()

    threads = [threading.Thread(target=one, args=(k,)) for k in range(len(runs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return alone, together
