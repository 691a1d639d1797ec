// The shared library needs one object of its own; its code comes from the static parts.
