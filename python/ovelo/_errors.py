"""The exception and the warning category of the engine."""


class OveloError(RuntimeError):
    """An error of the engine: a setting it cannot use, a run it cannot make. The message is the
    engine's own, as tarnel gives it."""


class OveloWarning(UserWarning):
    """A warning of the engine (a setting it corrects, a fitness it cannot use), given through
    Python's warnings module, so that filters work: ``warnings.simplefilter("error", OveloWarning)``
    turns every one into an error that ends the run."""
