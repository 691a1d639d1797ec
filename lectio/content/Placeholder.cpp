// Content interpreter sources land here.
