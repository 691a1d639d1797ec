# One line per target of a CMake file-API reply: name, CMake folder, first source of the
# tree, and the targets it links (an order of building alone, add_dependencies, is no link).
.backtraceGraph as $graph
| [ .name,
    .paths.source,
    ([.sources[]? | select(.isGenerated != true) | .path | select(startswith("/") | not)]
     | first // ""),
    ([.dependencies[]?
      | select(.backtrace == null
               or ($graph.nodes[.backtrace].command as $command
                   | $command == null or $graph.commands[$command] != "add_dependencies"))
      | .id | sub("::@.*$"; "")]
     | join(" ")) ]
| @tsv
