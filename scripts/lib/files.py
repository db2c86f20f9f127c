"""Whole files read and written in one call, each closed before it returns."""


def read_bytes(path):
    """The bytes of the file PATH."""
    with open(path, "rb") as f:
        return f.read()


def read_text(path, errors=None):
    """The text of the file PATH (ERRORS as for open())."""
    with open(path, errors=errors) as f:
        return f.read()


def write_text(path, text, mode="w"):
    """Writes TEXT to the file PATH: in its place, or after it with mode "a"."""
    with open(path, mode) as f:
        f.write(text)
