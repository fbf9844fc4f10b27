% The example scripts run and do what they say.

bitstring_example;
check(isequal(size(best), [40 1]) && all(best == 0 | best == 1), 'bit-string best');
check(sum(best) == record(end, 2), 'best has %d ones, record says %g', sum(best), record(end, 2));
check(record(end, 2) > record(1, 2) && sum(best) >= 32, 'OneMax did not improve: %g -> %g', ...
      record(1, 2), record(end, 2));

minimise_example;
check(isequal(size(best), [4 1]), 'minimisation best');
check(abs(shifted_sphere(best, centre) - record(end, 2)) < 1e-12, 'f(best) is not the recorded best');
check(record(:, 2) <= record(:, 3), 'reverse: column 2 must hold the smallest fitness');
check(record(end, 2) < record(1, 2) / 5, 'minimisation did not improve: %g -> %g', record(1, 2), record(end, 2));
disp('test_examples passed');
