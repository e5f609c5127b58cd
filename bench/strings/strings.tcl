proc main {} {
  set S abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijxyzdefghij
  set N 0
  set L 0
  for {set i 0} {$i < 100000} {incr i} {
    set T [string range $S 9 28]
    set P [expr {[string first xyz $S] + 1}]
    set U [string map {abc ABC} $S]
    incr N $P
    incr L [string length $T]
  }
  puts $N
  puts $L
}
main
