proc inc {x} {
  return [expr {$x+1}]
}
proc main {} {
  set S 0
  for {set i 0} {$i < 100000} {incr i} {
    set S [inc $S]
  }
  puts $S
}
main
