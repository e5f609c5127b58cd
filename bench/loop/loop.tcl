proc main {} {
  set S 0
  for {set i 0} {$i < 1000000} {incr i} {
    set S [expr {$S+1}]
  }
  puts $S
}
main
