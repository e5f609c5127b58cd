proc main {} {
  set S ""
  for {set i 0} {$i < 200000} {incr i} {
    append S ab
  }
  puts [string length $S]
}
main
