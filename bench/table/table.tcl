proc main {} {
  set T {}
  for {set i 1} {$i <= 100000} {incr i} {
    lappend T [list [expr {($i*7919)%100003}] x$i]
  }
  set T [lsort -integer -index 0 $T]
  puts [lsearch -exact -index 0 $T 7919]
  puts [lindex $T 0 1]
}
main
